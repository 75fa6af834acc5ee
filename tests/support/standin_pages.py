"""Pages of the stand-in service: plain, small, and carrying every id and class
the desktop page layer looks for. Each page reports what it sees to /__report."""

# Sent at DOMContentLoaded and at load, and on demand through
# window.standinReport(label). Reports go to the server, so tests can read them
# without any access to the window.
_REPORT_SCRIPT = """
(function () {
  "use strict";
  var root = document.documentElement;
  function rootAttributes() {
    var out = {};
    for (var i = 0; i < root.attributes.length; i++) {
      out[root.attributes[i].name] = root.attributes[i].value;
    }
    return out;
  }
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
      extra: extra === undefined ? null : extra
    });
  };
  document.addEventListener("DOMContentLoaded", function () { window.standinReport("domcontentloaded"); });
  window.addEventListener("load", function () { window.standinReport("load"); });
  // Clicks on the service's own controls, so menu and shortcut tests can see them.
  document.addEventListener("click", function (event) {
    var target = event.target instanceof Element ? event.target.closest("[id], .menu-item, .st") : null;
    if (target) {
      window.standinReport("click", { id: target.id, className: target.className });
    }
  }, true);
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
  window.applyVersionLabels = function () {
    var version = window.TAMBLIN_DESKTOP_VERSION;
    if (typeof version === "string") {
      document.getElementById("menuVer").textContent = "Desktop " + version;
    }
  };
})();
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


def _page(name, title, body, theme="light", lang="en"):
    report = _REPORT_SCRIPT.replace("PAGE_NAME", '"' + name + '"')
    return f"""<!doctype html>
<html lang="{lang}" data-theme="{theme}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="theme-color" content="#ffffff">
<title>{title}</title>
<script>{report}</script>
</head>
<body>
{body}
</body>
</html>
"""


def chat_page(theme="light", lang="en"):
    return _page("chat", "Tamblin", _CHAT_BODY, theme, lang)


def login_page(theme="light", lang="en"):
    return _page("login", "Sign in - Tamblin", _LOGIN_BODY, theme, lang)


def plain_page(name, title):
    return _page(name, title, f"<h1>{title}</h1>")
