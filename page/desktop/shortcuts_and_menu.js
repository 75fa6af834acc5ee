
  // ---- Shortcuts, zoom and native menu commands ----

  const ACCOUNT_MENU_ITEM = '.menu-item[data-set="account"]';
  const GENERAL_SETTINGS = '#setNav .st[data-p="general"]';
  const ZOOM_MIN = 0.8;
  const ZOOM_MAX = 1.3;
  const ZOOM_STEP = 0.1;
  let desktopZoom = 1; // per document: every page load starts at 1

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

  // The shell's own menu ids, generated from its menu table. Each one's
  // action in the page is in MENU_ACTIONS under the same id.
  const MENU_ITEM_IDS = @TAMBLIN_MENU_ITEM_IDS@;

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
    // The quick-ask shortcut brought the window forward: the user means to type.
    "quick-ask": function () {
      const field = document.querySelector("#composer, .chat-input");
      if (field) field.focus();
    },
  };

  // The shell forwards its menu commands as this page event.
  function installNativeMenuEvents() {
    window.addEventListener("tamblin:native-menu", function (event) {
      const action = event.detail;
      if (typeof action !== "string" || MENU_ITEM_IDS.indexOf(action) === -1) return;
      if (!Object.prototype.hasOwnProperty.call(MENU_ACTIONS, action)) return;
      quietly(MENU_ACTIONS[action]);
    });
  }
