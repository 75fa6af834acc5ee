// Tamblin Desktop @TAMBLIN_VERSION@: the bridge script.
//
// The shell runs this at document start in every document of the main
// window's top frame, right after it has put the presentation stylesheet into
// window.__TAMBLIN_DESKTOP_CSS__, and again when a service page commits and
// when it finishes loading. On the service's own pages it marks the document
// as a desktop document, keeps the desktop markers in the address, switches
// off the website's offline worker, installs the stylesheet and, once the
// document is parsed, finishes the setup. Every other page is left alone.
//
// Every step that needs a missing element, global or browser facility does
// nothing; exceptions and rejected promises are dropped, never reported.
//
// The script is joined at build time from the parts in page/desktop/, in this
// order: prologue (the wrapper, the shared constants, the host gate and the
// helpers every part uses), core, banner, links, shortcuts_and_menu, updates,
// and epilogue (the set-up steps, and the wrapper's end). Every part runs
// inside the one wrapper and sees the names the others declare.
(function () {
  "use strict";

  const SERVICE_DOMAIN = "@TAMBLIN_SERVICE_DOMAIN@";
  const SERVICE_ORIGIN = "@TAMBLIN_SERVICE_ORIGIN@"; // for link routing and menu commands
  const STATUS_PAGE = "@TAMBLIN_STATUS_PAGE@"; // for the Status menu command
  const DESKTOP_VERSION = "@TAMBLIN_VERSION@";

  const LOADED_FLAG = "__TAMBLIN_DESKTOP_BRIDGE_LOADED__";

  // Host gate: the service domain and its subdomains only. The launcher page
  // (shell://localhost) and other sites keep their documents untouched. The
  // shell decides which pages are the service's by the same rule.
  const host = String(location.hostname).toLowerCase();
  if (host !== SERVICE_DOMAIN && !host.endsWith("." + SERVICE_DOMAIN)) return;

  // Load once per document: the shell evaluates this script up to three times
  // per navigation, and page scripts must not be able to reset the flag.
  if (window[LOADED_FLAG]) return;
  try {
    Object.defineProperty(window, LOADED_FLAG, { value: true });
  } catch (error) {
    return; // something else owns the name; stay out of its way
  }

  const platform = detectPlatform(navigator.userAgent);
  let root = document.documentElement;

  function ignore() {}

  // Runs one step so that its failure cannot keep the others from running.
  function quietly(step) {
    try {
      step();
    } catch (error) {
      // dropped on purpose: the page keeps working without this step
    }
  }

  function detectPlatform(userAgent) {
    const agent = String(userAgent || "");
    if (/Macintosh|Mac OS X/i.test(agent)) return "macos";
    if (/Windows/i.test(agent)) return "windows";
    return "linux";
  }
