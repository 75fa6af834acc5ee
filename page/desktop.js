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
  // Links may lead only here inside the window; everything else goes out.
  const IN_APP_PATHS = ["/chat", "/login"];
  const EXTERNAL_SCHEMES = ["https:", "mailto:", "tel:"];
  const UPGRADE_CONTROLS = "#miUpgrade, #seePlans";
  const ACCOUNT_MENU_ITEM = '.menu-item[data-set="account"]';
  const GENERAL_SETTINGS = '#setNav .st[data-p="general"]';
  const ZOOM_MIN = 0.8;
  const ZOOM_MAX = 1.3;
  const ZOOM_STEP = 0.1;
  const FIRST_UPDATE_CHECK_MS = 8000;
  const UPDATE_CHECK_INTERVAL_MS = 6 * 60 * 60 * 1000;
  const UPDATE_TOAST_ID = "tamblin-update-toast";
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
  let desktopZoom = 1; // per document: every page load starts at 1
  let updateRunPending = false;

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

  // ---- Links that leave the app ----

  // The absolute address when the system may be asked to open it, else "".
  // Plain http is refused: the system browser gets encrypted addresses only.
  function allowedExternalUrl(raw) {
    try {
      const url = new URL(String(raw), location.href);
      return EXTERNAL_SCHEMES.indexOf(url.protocol) === -1 ? "" : url.href;
    } catch (error) {
      return "";
    }
  }

  // Asks the shell to open an address in the system's default application.
  function openExternal(raw) {
    const url = allowedExternalUrl(raw);
    if (!url) return Promise.reject(new Error("Unsupported link"));
    const internals = window.__SHELL_INTERNALS__;
    if (internals && typeof internals.invoke === "function") {
      try {
        return Promise.resolve(internals.invoke("plugin:opener|open_url", { url: url, with: null }));
      } catch (error) {
        // fall through: treated like a missing handler
      }
    }
    return Promise.reject(new Error("Native link handler is unavailable"));
  }

  // Every caller in the page layer ignores the outcome.
  function openOutside(raw) {
    openExternal(raw).catch(ignore);
  }

  // Stands in for a new window: assigning an address to its location opens
  // that address in the system browser, until the window is closed.
  function externalWindow() {
    const substitute = {
      closed: false,
      focus: ignore,
      close: function () {
        substitute.closed = true;
      },
    };
    Object.defineProperty(substitute, "location", {
      enumerable: true,
      configurable: false,
      get: function () {
        return "";
      },
      set: function (value) {
        if (!substitute.closed) openOutside(value);
      },
    });
    return substitute;
  }

  // New windows are not opened inside the app. Some checkout flows open a
  // blank window first and give it its address later; the substitute window
  // catches that address.
  function installWindowOpenProxy() {
    if (typeof window.open !== "function") return;
    const ownOpen = window.open.bind(window);
    window.open = function (address, target, features) {
      if (target !== "_blank") return ownOpen(address, target, features);
      const substitute = externalWindow();
      if (address !== undefined && address !== null && String(address) !== "") {
        substitute.location = address;
      }
      return substitute;
    };
  }

  function isInAppAddress(url) {
    return url.origin === location.origin && IN_APP_PATHS.indexOf(withoutHtmlSuffix(url.pathname)) !== -1;
  }

  function asksForNewWindow(anchor, event) {
    return anchor.getAttribute("target") === "_blank" ||
      event.metaKey || event.ctrlKey || event.shiftKey || event.altKey;
  }

  // Takes a click away from the page and from every later listener,
  // the shell's own link listener included.
  function takeClick(event) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }

  function routeClick(event) {
    if (event.defaultPrevented || event.button !== 0) return;
    const target = event.target;
    if (!target || typeof target.closest !== "function") return;
    // Upgrade controls may be buttons; they always lead to the pricing page.
    if (target.closest(UPGRADE_CONTROLS)) {
      takeClick(event);
      openOutside(SERVICE_ORIGIN + "/pricing");
      return;
    }
    const anchor = target.closest("a[href]");
    if (!anchor) return;
    const raw = anchor.getAttribute("href");
    if (raw === "" || raw.startsWith("#") || raw.startsWith("javascript:")) return;
    let url;
    try {
      // Against the document's base, which is where the web view would go.
      url = new URL(raw, document.baseURI);
    } catch (error) {
      return;
    }
    if (!asksForNewWindow(anchor, event) && isInAppAddress(url)) return;
    // A file the page offers for saving (its own, or one it made) stays with
    // the web view, which saves it in the Downloads folder.
    if (anchor.hasAttribute("download") &&
        (url.origin === location.origin || url.protocol === "blob:" || url.protocol === "data:")) return;
    takeClick(event);
    openOutside(url.href);
  }

  // Capture phase on the document: the router sees clicks before any
  // listener of the page's elements does.
  function installLinkRouting() {
    document.addEventListener("click", function (event) {
      quietly(function () {
        routeClick(event);
      });
    }, true);
  }

  // ---- Shortcuts, zoom and native menu commands ----

  function commandKeyHeld(event) {
    return platform === "macos" ? event.metaKey : event.ctrlKey;
  }

  // Focuses the conversation search with its text selected; false without it.
  function focusSearch() {
    const field = document.getElementById("convoSearch");
    if (!field) return false;
    field.focus();
    if (typeof field.select === "function") field.select();
    return true;
  }

  // The settings dialog builds its navigation when it opens; its General
  // entry exists one animation frame after the click.
  function openSettings() {
    if (!click(ACCOUNT_MENU_ITEM)) return;
    if (typeof requestAnimationFrame !== "function") return;
    requestAnimationFrame(function () {
      quietly(function () {
        click(GENERAL_SETTINGS);
      });
    });
  }

  function applyDesktopZoom(next) {
    desktopZoom = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, next));
    const element = document.documentElement;
    if (element) element.style.setProperty("zoom", String(desktopZoom));
  }

  // Each handler answers whether it acted, so that the key's default action
  // is prevented only then.
  const KEY_ACTIONS = {
    n: function () {
      return click("#newChat");
    },
    k: focusSearch,
    ",": function () {
      if (!document.querySelector(ACCOUNT_MENU_ITEM)) return false;
      openSettings();
      return true;
    },
    "\\": function () {
      return click("#openSb");
    },
  };

  function handleShortcut(event) {
    if (!commandKeyHeld(event) || event.altKey) return;
    const key = String(event.key).toLowerCase();
    if (!Object.prototype.hasOwnProperty.call(KEY_ACTIONS, key)) return;
    if (KEY_ACTIONS[key]()) event.preventDefault();
  }

  // Reload and the zoom keys are left to the native menu's accelerators,
  // which arrive as menu commands.
  function installShortcuts() {
    window.addEventListener("keydown", function (event) {
      quietly(function () {
        handleShortcut(event);
      });
    }, true);
  }

  const MENU_ACTIONS = {
    "new-chat": function () {
      click("#newChat");
    },
    search: focusSearch,
    settings: openSettings,
    "toggle-sidebar": function () {
      click("#openSb");
    },
    reload: function () {
      location.reload();
    },
    "zoom-in": function () {
      applyDesktopZoom(desktopZoom + ZOOM_STEP);
    },
    "zoom-out": function () {
      applyDesktopZoom(desktopZoom - ZOOM_STEP);
    },
    "actual-size": function () {
      applyDesktopZoom(1);
    },
    help: function () {
      openOutside(SERVICE_ORIGIN + "/help");
    },
    privacy: function () {
      openOutside(SERVICE_ORIGIN + "/privacy");
    },
    status: function () {
      openOutside(STATUS_PAGE);
    },
  };

  // The shell forwards its menu commands as this page event.
  function installNativeMenuEvents() {
    window.addEventListener("tamblin:native-menu", function (event) {
      const action = event.detail;
      if (typeof action !== "string" || !Object.prototype.hasOwnProperty.call(MENU_ACTIONS, action)) return;
      quietly(MENU_ACTIONS[action]);
    });
  }

  // ---- Updates ----

  function make(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(className, text) {
    const node = make("button", className, text);
    node.type = "button";
    return node;
  }

  // The prompt appears only once the update is installed, so "Restart now"
  // restarts at once. "Later" just puts it away.
  function showRestartPrompt(version) {
    const body = document.body;
    if (!body || document.getElementById(UPDATE_TOAST_ID)) return;
    const toast = make("div");
    toast.id = UPDATE_TOAST_ID;
    toast.setAttribute("role", "status");

    const copy = make("div", "sud-copy");
    copy.appendChild(make("strong", "", "Tamblin " + version + " is ready"));
    copy.appendChild(make("span", "", "Restart to finish updating."));
    const restart = button("sud-go", "Restart now");
    const later = button("sud-later", "Later");
    later.setAttribute("aria-label", "Later");

    restart.addEventListener("click", function () {
      restart.textContent = "Restarting\u2026";
      invoke("tamblin_restart").catch(ignore);
    });
    later.addEventListener("click", function () {
      toast.remove();
    });

    toast.appendChild(copy);
    toast.appendChild(restart);
    toast.appendChild(later);
    body.appendChild(toast);
  }

  // Check, then install quietly, then offer the restart. A run that starts
  // while an earlier one is still downloading is skipped, so that two
  // installations never replace the application at the same time.
  function runUpdateCheck() {
    if (updateRunPending) return;
    updateRunPending = true;
    const ownDocument = document;
    invoke("tamblin_check_update")
      .then(function (version) {
        if (typeof version !== "string" || version === "") return undefined;
        // An answer can reach this document after the window has moved on;
        // "window" then leads to the next document, which runs its own checks.
        if (window.document !== ownDocument) return undefined;
        return invoke("tamblin_install_update").then(function (installed) {
          if (installed === true) showRestartPrompt(version);
        });
      })
      .catch(ignore)
      .then(function () {
        updateRunPending = false;
      });
  }

  function installUpdates() {
    setTimeout(runUpdateCheck, FIRST_UPDATE_CHECK_MS);
    setInterval(runUpdateCheck, UPDATE_CHECK_INTERVAL_MS);
  }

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
