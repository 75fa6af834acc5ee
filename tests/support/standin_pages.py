"""Pages of the stand-in service: plain, small, and carrying every id and class
the desktop page layer looks for. Each page reports what it sees to /__report."""

# Sent at DOMContentLoaded and at load, and on demand through
# window.standinReport(label). Reports go to the server, so tests can read them
# without any access to the window.
_REPORT_SCRIPT = """
(function () {
  "use strict";
  var root = document.documentElement;
  // Tells this document apart from the others in the reports, and lets tests
  // send scripts to it (see runScripts).
  var DOC_ID = Date.now().toString(36) + "-" + Math.random().toString(36).slice(2);
  function rootAttributes() {
    var out = {};
    for (var i = 0; i < root.attributes.length; i++) {
      out[root.attributes[i].name] = root.attributes[i].value;
    }
    return out;
  }
  // What the desktop page layer has done to this document so far.
  function desktopState() {
    var style = document.getElementById("tamblin-desktop-style");
    var banner = document.getElementById("desktopNetworkBanner");
    var meta = document.querySelector('meta[name="theme-color"]');
    var menuVer = document.getElementById("menuVer");
    var marked = document.querySelectorAll("[data-shell-drag-region]");
    var dragRegions = [];
    for (var i = 0; i < marked.length; i++) {
      dragRegions.push({ id: marked[i].id, className: marked[i].className,
                         value: marked[i].getAttribute("data-shell-drag-region") });
    }
    return {
      title: document.title,
      onLine: navigator.onLine,
      version: window.TAMBLIN_DESKTOP_VERSION === undefined ? null : window.TAMBLIN_DESKTOP_VERSION,
      loadedFlag: window.__TAMBLIN_DESKTOP_BRIDGE_LOADED__ === undefined ? null
        : window.__TAMBLIN_DESKTOP_BRIDGE_LOADED__,
      rootClasses: root.className,
      styles: document.querySelectorAll("#tamblin-desktop-style").length,
      style: style && {
        parent: style.parentNode ? style.parentNode.nodeName.toLowerCase() : null,
        lastInHead: !!document.head && document.head.lastElementChild === style,
        textIsGlobal: style.textContent === window.__TAMBLIN_DESKTOP_CSS__,
        length: style.textContent.length
      },
      themeColor: meta ? meta.getAttribute("content") : null,
      menuVer: menuVer ? menuVer.textContent : null,
      banners: document.querySelectorAll("#desktopNetworkBanner").length,
      banner: banner && {
        text: banner.textContent,
        role: banner.getAttribute("role"),
        ariaLive: banner.getAttribute("aria-live"),
        className: banner.className,
        parent: banner.parentNode ? banner.parentNode.nodeName.toLowerCase() : null
      },
      dragRegions: dragRegions
    };
  }
  // Seen by the first page script, before any other script of the page.
  var atStart = {
    href: location.href,
    rootAttributes: rootAttributes(),
    hasStyle: !!document.getElementById("tamblin-desktop-style"),
    loadedFlag: window.__TAMBLIN_DESKTOP_BRIDGE_LOADED__ === true
  };
  function send(body) {
    try {
      fetch("/__report", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
        keepalive: true
      }).catch(function () {});
    } catch (error) {}
  }
  window.standinReport = function (label, extra) {
    send({
      label: label,
      page: PAGE_NAME,
      href: location.href,
      referrer: document.referrer,
      historyLength: history.length,
      timeOrigin: performance.timeOrigin,
      now: performance.now(),
      epochMs: Date.now(),
      hasDesktopCss: typeof window.__TAMBLIN_DESKTOP_CSS__ === "string",
      hasShellInternals: typeof window.__SHELL_INTERNALS__ === "object" && window.__SHELL_INTERNALS__ !== null,
      rootAttributes: rootAttributes(),
      language: navigator.language,
      extra: extra === undefined ? null : extra,
      doc: DOC_ID,
      atStart: atStart,
      desktop: desktopState()
    });
  };
  // Tests steer this document through the stand-in: /__script hands out the
  // scripts queued for it (a function body each), and each result comes back
  // as a "result" report.
  function runJob(job) {
    new Promise(function (resolve) { resolve(new Function(job.source)()); }).then(
      function (value) {
        window.standinReport("result", { id: job.id, ok: true, value: value === undefined ? null : value });
      },
      function (error) {
        window.standinReport("result", { id: job.id, ok: false, error: String(error && error.stack || error) });
      });
  }
  function runScripts() {
    fetch("/__script?doc=" + encodeURIComponent(DOC_ID), { cache: "no-store" })
      .then(function (response) { return response.status === 200 ? response.json() : null; })
      .then(function (job) {
        if (job) runJob(job);
        runScripts();
      }, function () { setTimeout(runScripts, 250); });
  }
  document.addEventListener("DOMContentLoaded", function () { window.standinReport("domcontentloaded"); });
  window.addEventListener("load", function () {
    window.standinReport("load");
    runScripts();
  });
  // Clicks on the service's own controls, so menu and shortcut tests can see them.
  document.addEventListener("click", function (event) {
    var target = event.target instanceof Element ? event.target.closest("[id], .menu-item, .st") : null;
    if (target) {
      window.standinReport("click", { id: target.id, className: target.className });
    }
  }, true);
  // The shell's menu commands arrive as this page event.
  window.addEventListener("tamblin:native-menu", function (event) {
    window.standinReport("native-menu",
                         { detail: event.detail, bubbles: event.bubbles, cancelable: event.cancelable });
  });
})();
"""

_CHAT_BODY = """
<div class="app">
  <aside class="sidebar">
    <div class="sb-top">
      <span class="brand">Tamblin</span>
      <button type="button" id="newChat">New chat</button>
    </div>
    <input id="convoSearch" type="search" placeholder="Search conversations">
    <nav class="convos"><a href="/chat?c=1">First conversation</a></nav>
    <div class="menu" id="userMenu">
      <button type="button" class="menu-item" data-set="account">Settings</button>
      <button type="button" class="menu-item" id="miUpgrade">Upgrade plan</button>
      <a class="menu-item" href="/help">Help</a>
      <span id="menuVer">web</span>
    </div>
  </aside>
  <section class="main">
    <header class="topbar">
      <button type="button" id="openSb" aria-label="Toggle sidebar">&#9776;</button>
      <span class="title">New conversation</span>
      <a id="seePlans" href="/pricing">See plans</a>
    </header>
    <div class="thread"><p>How can I help?</p></div>
    <textarea id="composer" placeholder="Message Tamblin"></textarea>
  </section>
</div>
<div id="settingsModal" hidden>
  <nav id="setNav"></nav>
  <div id="settingsBody"></div>
</div>
<div id="helpModal" hidden>
  <a href="/privacy">Privacy</a>
  <a href="/download">Download for desktop</a>
</div>
<script>
(function () {
  "use strict";
  var sidebar = document.querySelector(".sidebar");
  document.getElementById("openSb").addEventListener("click", function () {
    sidebar.hidden = !sidebar.hidden;
  });
  document.getElementById("newChat").addEventListener("click", function () {
    document.querySelector(".thread").innerHTML = "<p>New conversation</p>";
  });
  // The settings dialog builds its navigation only when it opens, as the
  // real one does; the General entry exists one frame later.
  document.querySelector('.menu-item[data-set="account"]').addEventListener("click", function () {
    var modal = document.getElementById("settingsModal");
    modal.hidden = false;
    requestAnimationFrame(function () {
      var nav = document.getElementById("setNav");
      if (!nav.querySelector(".st")) {
        nav.innerHTML = '<button type="button" class="st" data-p="general">General</button>'
          + '<button type="button" class="st" data-p="account">Account</button>';
      }
    });
  });
})();
</script>
"""

# The web application's own labelling of the desktop version (optional).
_VERSION_LABELS_SCRIPT = """
<script>
window.applyVersionLabels = function () {
  "use strict";
  var version = window.TAMBLIN_DESKTOP_VERSION;
  if (typeof version === "string") {
    document.getElementById("menuVer").textContent = "Desktop " + version;
  }
};
</script>
"""

_LOGIN_BODY = """
<div class="login">
  <aside class="brand-panel"><span class="brand">Tamblin</span></aside>
  <form class="login-form" method="get" action="/chat">
    <input name="email" type="email" placeholder="Email">
    <button type="submit">Continue</button>
  </form>
</div>
"""


# The website's offline worker, as far as registering it goes.
SERVICE_WORKER = """self.addEventListener("fetch", function () {});
"""


def _page(name, title, body, theme="light", lang="en", theme_meta=True, head_extra=""):
    report = _REPORT_SCRIPT.replace("PAGE_NAME", '"' + name + '"')
    meta = '<meta name="theme-color" content="#ffffff">\n' if theme_meta else ""
    return f"""<!doctype html>
<html lang="{lang}" data-theme="{theme}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
{meta}<title>{title}</title>
<script>{report}</script>
{head_extra}</head>
<body>
{body}
</body>
</html>
"""


def chat_page(theme="light", lang="en", version_labels=True, theme_meta=True,
              head_extra="", body_extra=""):
    """The chat page; the options take away or add to what the real one has."""
    body = _CHAT_BODY + (_VERSION_LABELS_SCRIPT if version_labels else "") + body_extra
    return _page("chat", "Tamblin", body, theme, lang, theme_meta, head_extra)


def login_page(theme="light", lang="en", head_extra=""):
    return _page("login", "Sign in - Tamblin", _LOGIN_BODY, theme, lang, head_extra=head_extra)


def plain_page(name, title):
    return _page(name, title, f"<h1>{title}</h1>")
