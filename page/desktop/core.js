
  // ---- Core: root markers, address markers, offline worker, stylesheet ----

  const STYLE_ID = "tamblin-desktop-style";
  const DRAG_REGION_SELECTORS = [".topbar", ".sb-top", ".brand-panel"];
  const THEME_COLOR_DARK = "#1b1b18";
  const THEME_COLOR_LIGHT = "#f5f2ea";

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
