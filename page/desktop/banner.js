
  // ---- Offline banner ----

  const BANNER_ID = "desktopNetworkBanner";
  const OFFLINE_TEXTS = {
    de: "Du bist offline. Tamblin verbindet sich wieder, sobald deine Verbindung zurück ist.",
    fr: "Vous êtes hors ligne. Tamblin se reconnectera dès que votre connexion reviendra.",
    en: "You're offline. Tamblin will reconnect when your connection returns.",
  };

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
