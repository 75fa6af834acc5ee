// Window dragging from page elements marked with data-shell-drag-region:
// empty or "true" (the element itself), "deep" (the element and everything
// inside it), "false" (nothing here or above).
(function () {
  "use strict";
  var MARKER = "data-shell-drag-region";
  var INTERACTIVE_TAGS = ["A", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY"];
  var INTERACTIVE_ROLES = ["button", "link", "menuitem", "tab", "checkbox", "radio", "switch", "option"];
  var doubleClickAt = null;

  function isInteractive(element) {
    if (INTERACTIVE_TAGS.indexOf(element.tagName) !== -1) return true;
    var editable = element.getAttribute("contenteditable");
    if (editable !== null && editable !== "false") return true;
    var tabindex = element.getAttribute("tabindex");
    if (tabindex !== null && tabindex !== "-1") return true;
    return INTERACTIVE_ROLES.indexOf(element.getAttribute("role")) !== -1;
  }

  // Walks from the target outwards; the first element that decides, decides.
  function isDragRegion(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var element = path[i];
      if (!(element instanceof HTMLElement)) continue;
      if (!element.hasAttribute(MARKER)) {
        if (isInteractive(element)) return false;
        continue;
      }
      var value = element.getAttribute(MARKER);
      if (value === "false") return false;
      if (value === "deep") return true;
      if (value === "" || value === "true") return element === event.target;
    }
    return false;
  }

  function invoke(command) {
    return window.__SHELL_INTERNALS__.invoke(command);
  }

  document.addEventListener("mousedown", function (event) {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!isDragRegion(event)) return;
    if (event.detail === 2) {
      doubleClickAt = { x: event.clientX, y: event.clientY };
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    invoke("plugin:window|start_dragging");
  }, true);

  document.addEventListener("mouseup", function (event) {
    if (event.button !== 0 || event.detail !== 2 || !doubleClickAt) return;
    var samePlace = event.clientX === doubleClickAt.x && event.clientY === doubleClickAt.y;
    doubleClickAt = null;
    if (samePlace && isDragRegion(event)) invoke("plugin:window|internal_toggle_maximize");
  }, true);
})();
