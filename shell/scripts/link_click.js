// Links that ask for a new window (target "_blank", or a Control or Shift
// click) open in the system's browser, mail or telephone application.
window.addEventListener("click", function (event) {
  // Pages of other origins have no command bridge: their links behave as the
  // web view makes them.
  var invoke = window.__SHELL_INTERNALS__.invoke;
  if (!invoke) return;
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
  var path = event.composedPath();
  var anchor = null;
  for (var i = 0; i < path.length && !anchor; i++) {
    if (path[i] instanceof Node && path[i].nodeName.toUpperCase() === "A") anchor = path[i];
  }
  if (!anchor || !anchor.href) return;
  if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
  var url;
  try { url = new URL(anchor.href); } catch (error) { return; }
  // The opener's default schemes, generated from the shell's list of them.
  if (@TAMBLIN_OPENER_DEFAULT_SCHEMES@.indexOf(url.protocol) === -1) return;
  event.preventDefault();
  invoke("plugin:opener|open_url", { url: url.href });
});
