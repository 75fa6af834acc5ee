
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
