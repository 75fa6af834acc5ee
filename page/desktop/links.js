
  // ---- Links that leave the app ----

  // Links may lead only here inside the window; everything else goes out.
  const IN_APP_PATHS = ["/chat", "/login"];
  // Generated from the shell's list of the schemes a service page may open.
  const EXTERNAL_SCHEMES = @TAMBLIN_SERVICE_LINK_SCHEMES@;
  const UPGRADE_CONTROLS = "#miUpgrade, #seePlans";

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
