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
(function () {
  "use strict";

  const SERVICE_DOMAIN = "@TAMBLIN_SERVICE_DOMAIN@";
  const SERVICE_ORIGIN = "@TAMBLIN_SERVICE_ORIGIN@"; // for link routing and menu commands
  const STATUS_PAGE = "@TAMBLIN_STATUS_PAGE@"; // for the Status menu command
  const DESKTOP_VERSION = "@TAMBLIN_VERSION@";

  const LOADED_FLAG = "__TAMBLIN_DESKTOP_BRIDGE_LOADED__";
  const STYLE_ID = "tamblin-desktop-style";
  const BANNER_ID = "desktopNetworkBanner";
  const DRAG_REGION_SELECTORS = [".topbar", ".sb-top", ".brand-panel"];
  const THEME_COLOR_DARK = "#1b1b18";
  const THEME_COLOR_LIGHT = "#f5f2ea";
  const OFFLINE_TEXTS = {
    de: "Du bist offline. Tamblin verbindet sich wieder, sobald deine Verbindung zurück ist.",
    fr: "Vous êtes hors ligne. Tamblin se reconnectera dès que votre connexion reviendra.",
    en: "You're offline. Tamblin will reconnect when your connection returns.",
  };

  // Host gate: the service domain and its subdomains only. The launcher page
  // (shell://localhost) and other sites keep their documents untouched.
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

  // Sets the two root markers every rule of the stylesheet depends on.
  function tagRoot() {
    root = document.documentElement;
    if (!root) return false;
    root.setAttribute("data-tamblin-desktop", "");
    root.setAttribute("data-tamblin-platform", platform);
    return true;
  }

  // Some engines run document-start scripts before the root element exists:
  // tag it, and place the stylesheet, as soon as it appears.
  function tagRootWhenItAppears() {
    if (typeof MutationObserver !== "function") return;
    const observer = new MutationObserver(function () {
      quietly(function () {
        if (!tagRoot()) return;
        observer.disconnect();
        installStyle();
      });
    });
    observer.observe(document, { childList: true, subtree: true });
  }

  function withoutHtmlSuffix(path) {
    return path.endsWith(".html") ? path.slice(0, -".html".length) : path;
  }

  // Same path (suffix included), new query, same fragment; no navigation.
  function replaceAddress(url) {
    history.replaceState(null, "", url.pathname + "?" + url.searchParams.toString() + url.hash);
  }

  // Older sign-in paths land on a plain "/chat"; marking the address before
  // the page's scripts run keeps the desktop marker through all of them.
  // Guest mode is for the website only: the desktop client always signs in.
  function keepDesktopMarkers() {
    const url = new URL(location.href);
    const path = withoutHtmlSuffix(url.pathname);
    const params = url.searchParams;
    if (path === "/chat") {
      const before = url.search.slice(1);
      params.set("app", "desktop");
      params.delete("guest");
      if (params.toString() !== before) replaceAddress(url);
    } else if (path === "/login" && params.get("from") !== "desktop") {
      params.set("from", "desktop");
      replaceAddress(url);
    }
  }

  // The website's worker has a navigation fallback that can turn a failed
  // chat load into the marketing page; in the window the launcher page owns
  // offline and retry behaviour instead.
  function disableOfflineWorker() {
    const workers = navigator.serviceWorker;
    if (!workers) return;
    workers.register = function () {
      return Promise.resolve(undefined);
    };
    workers.getRegistrations().then(function (registrations) {
      registrations.forEach(function (registration) {
        registration.unregister().catch(ignore);
      });
    }, ignore);
  }

  function deleteOfflineCaches() {
    const storage = window.caches;
    if (!storage) return;
    storage.keys().then(function (names) {
      names.forEach(function (name) {
        if (/^tamblin-/i.test(name)) storage.delete(name).catch(ignore);
      });
    }, ignore);
  }

  // Creates the stylesheet element once, then keeps it last in the head so
  // that its rules come after the website's own stylesheets. Before the head
  // exists it waits on the root element.
  function installStyle() {
    if (!tagRoot()) return;
    let style = document.getElementById(STYLE_ID);
    if (!style) {
      const css = window.__TAMBLIN_DESKTOP_CSS__;
      style = document.createElement("style");
      style.id = STYLE_ID;
      style.textContent = typeof css === "string" ? css : "";
    }
    const head = document.head;
    const parent = head || root;
    if (style.parentNode !== parent) {
      parent.appendChild(style);
    } else if (head && head.lastElementChild !== style) {
      head.appendChild(style);
    }
  }

  // Clicks the first element that matches; false when there is none.
  function click(selector) {
    const element = document.querySelector(selector);
    if (!element) return false;
    element.click();
    return true;
  }

  // Invokes a shell command. The shell's invoke function is defined by a
  // document-start script that runs after this one, so it is looked up at
  // each call. Rejections carry the shell's plain message string.
  function invoke(cmd, args) {
    const internals = window.__SHELL_INTERNALS__;
    if (!internals || typeof internals.invoke !== "function") {
      return Promise.reject(new Error("not running in the desktop shell"));
    }
    try {
      return Promise.resolve(internals.invoke(cmd, args === undefined ? {} : args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // The web application labels its menu, sidebar and Help panel from the
  // version global when it knows how; otherwise the menu label is set here.
  function publishVersion() {
    window.TAMBLIN_DESKTOP_VERSION = DESKTOP_VERSION;
    if (typeof window.applyVersionLabels === "function") {
      window.applyVersionLabels();
      return;
    }
    const label = document.getElementById("menuVer");
    if (label) label.textContent = "Tamblin Desktop " + DESKTOP_VERSION;
  }

  // Presses on these bars drag the window. Only elements present now count.
  function markDragRegions() {
    DRAG_REGION_SELECTORS.forEach(function (selector) {
      const element = document.querySelector(selector);
      if (element) element.setAttribute("data-shell-drag-region", "");
    });
  }

  function setThemeColor() {
    const meta = document.querySelector('meta[name="theme-color"]');
    if (!meta) return;
    const dark = !!root && root.getAttribute("data-theme") === "dark";
    meta.setAttribute("content", dark ? THEME_COLOR_DARK : THEME_COLOR_LIGHT);
  }

  // Keeps the window's theme colour in step with the page's theme switch.
  function followTheme() {
    setThemeColor();
    if (!root || typeof MutationObserver !== "function") return;
    new MutationObserver(function () {
      quietly(setThemeColor);
    }).observe(root, { attributes: true, attributeFilter: ["data-theme"] });
  }

  function offlineText() {
    const lang = ((root && root.getAttribute("lang")) || navigator.language || "en").toLowerCase();
    if (lang.startsWith("de")) return OFFLINE_TEXTS.de;
    if (lang.startsWith("fr")) return OFFLINE_TEXTS.fr;
    return OFFLINE_TEXTS.en;
  }

  // A banner that says so while the page is offline. It only reports the
  // state: nothing is reloaded or reconnected from here.
  function addNetworkBanner() {
    const body = document.body;
    if (!body || document.getElementById(BANNER_ID)) return;
    const banner = document.createElement("div");
    banner.id = BANNER_ID;
    banner.setAttribute("role", "status");
    banner.setAttribute("aria-live", "polite");
    banner.textContent = offlineText();
    body.appendChild(banner);

    function sync() {
      const offline = navigator.onLine === false;
      banner.classList.toggle("show", offline);
      if (root) root.classList.toggle("tamblin-offline", offline);
    }
    sync();
    window.addEventListener("online", sync);
    window.addEventListener("offline", sync);
  }

  // Features still to be written. finishSetup calls each once; until then
  // they do nothing.
  function installShortcuts() {} // placeholder: keyboard shortcuts and zoom
  function installLinkRouting() {} // placeholder: links that leave the app
  function installUpdates() {} // placeholder: background update checks
  function installNativeMenuEvents() {} // placeholder: native menu commands
  function installWindowOpenProxy() {} // placeholder: window.open to the system browser

  // The second stage, once the document has been parsed.
  function finishSetup() {
    quietly(installStyle);
    quietly(function () {
      document.title = "Tamblin";
    });
    quietly(function () {
      if (root) root.setAttribute("data-tamblin-desktop-ready", "");
    });
    quietly(publishVersion);
    quietly(markDragRegions);
    quietly(followTheme);
    quietly(addNetworkBanner);
    quietly(installShortcuts);
    quietly(installLinkRouting);
    quietly(installUpdates);
    quietly(installNativeMenuEvents);
  }

  if (!tagRoot()) quietly(tagRootWhenItAppears);
  quietly(keepDesktopMarkers);
  quietly(disableOfflineWorker);
  quietly(deleteOfflineCaches);
  quietly(installStyle);
  quietly(installWindowOpenProxy);
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", finishSetup, { once: true });
  } else {
    finishSetup();
  }
})();
