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
  // "load" tells a test that the page is there for the user. A window's
  // first page may have loaded under the launcher (the chat loaded ahead:
  // visible to the engine, but covered): it reports once it is uncovered,
  // which is when it gets the keyboard. Later pages report once visible.
  // Its scripts run from the load on.
  var firstInWindow = history.length === 1 && !document.referrer;
  function shown() {
    return document.visibilityState === "visible" && (!firstInWindow || document.hasFocus());
  }
  function whenShown(then) {
    if (shown()) {
      then();
      return;
    }
    function check() {
      if (!shown()) return;
      document.removeEventListener("visibilitychange", check);
      window.removeEventListener("focus", check);
      then();
    }
    document.addEventListener("visibilitychange", check);
    window.addEventListener("focus", check);
  }
  window.addEventListener("load", function () {
    runScripts();
    whenShown(function () { window.standinReport("load"); });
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
      <button type="button" id="openSb" aria-label="Toggle sidebar"><svg width="20" height="20" viewBox="0 0 20 20" aria-hidden="true"><path d="M3 5h14M3 10h14M3 15h14" stroke="currentColor" stroke-width="1.6"/></svg></button>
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


# The chat and sign-in pages as the web application builds them, with the
# classes and ids that the desktop stylesheet styles or hides, and a small
# stylesheet of the website's own for the layout the desktop one builds on.
# Pass them as body= to chat_page and login_page.
_SITE_STYLE = """
<style id="siteStyle">
*, *::before, *::after { box-sizing: border-box; }
body { margin: 0; font-family: "DejaVu Sans", sans-serif; background: #ffffff; color: #000000; }
button { font: inherit; }
.app { display: grid; grid-template-columns: 280px 1fr; height: 100vh; }
.app.collapsed { grid-template-columns: 0 1fr; }
.sidebar { display: flex; flex-direction: column; overflow: hidden; }
.sb-top, .sb-brand, .newchat, .sb-search, .acct, .topbar, .composer-inner { display: flex; align-items: center; }
.sb-brand::before { content: ""; display: block; background: #c2922e; border-radius: 50%; }
.convo-list { display: flex; flex-direction: column; flex: 1; }
.convo { display: block; text-decoration: none; }
.acct-wrap { border-top: 1px solid; }
.acct { width: 100%; border: 0; background: none; gap: 8px; text-align: left; }
.acct-name, .acct-sub { display: block; }
.avatar { display: flex; align-items: center; justify-content: center; }
.main { display: flex; flex-direction: column; min-width: 0; }
.topbar { gap: 8px; }
.icon-btn { border: 0; background: none; }
#openSb svg { display: block; }
.messages { flex: 1; overflow: auto; }
.chips { display: flex; flex-wrap: wrap; }
.chip { border: 1px solid; }
.msg { display: flex; margin: 0 auto; }
.composer-inner { margin: 0 auto; gap: 6px; }
.chat-input { flex: 1; border: 0; background: none; resize: none; }
.composer-note { margin: 0 auto; text-align: center; }
.model-pick .dot { display: inline-block; width: 6px; height: 6px; background: green; }
#onboard { position: fixed; inset: 0; background: #ffffff; }
#settingsModal { position: fixed; inset: 0; display: flex; }
#settingsModal[hidden] { display: none; }
.settings { display: grid; }
.wrap { display: grid; }
.brand-panel, .panel { display: flex; }
</style>
"""

STYLED_CHAT_BODY = _SITE_STYLE + """
<div class="app">
  <aside class="sidebar">
    <div class="sb-top">
      <div class="sb-brand"><span class="nm">Tamblin</span><span class="beta">Beta</span></div>
    </div>
    <button type="button" class="newchat" id="newChat"><svg viewBox="0 0 16 16" fill="none"
      stroke="currentColor" stroke-width="2"><path d="M8 3v10M3 8h10"/></svg>New chat</button>
    <label class="sb-search"><input id="convoSearch" type="search" placeholder="Search"></label>
    <nav class="convo-list">
      <a class="convo active" href="/chat?c=1">Packing list for the coast</a>
      <a class="convo" href="/chat?c=2">Sourdough timings</a>
      <a class="convo" href="/chat?c=3">A letter to the landlord</a>
    </nav>
    <div class="acct-wrap">
      <button type="button" class="acct"><span class="avatar">RB</span>
        <span><span class="acct-name">Robin Baker</span><span class="acct-sub">Plus plan</span></span></button>
      <div class="sb-ver" id="menuVer">web</div>
    </div>
  </aside>
  <section class="main">
    <header class="topbar">
      <button type="button" class="icon-btn" id="openSb" aria-label="Toggle sidebar"><svg width="20" height="20" viewBox="0 0 20 20" aria-hidden="true"><path d="M3 5h14M3 10h14M3 15h14" stroke="currentColor" stroke-width="1.6"/></svg></button>
      <span class="chat-title">Packing list for the coast</span>
      <button type="button" class="model-pick" aria-expanded="false"><span class="dot"></span>Tamblin 3</button>
    </header>
    <div class="messages">
      <div class="empty">
        <svg width="40" height="40" viewBox="0 0 40 40"><circle cx="20" cy="20" r="18"/></svg>
        <h2>What is on your mind?</h2>
        <p>Ask anything. Tamblin answers directly.</p>
        <div class="chips">
          <button type="button" class="chip">Plan a weekend away</button>
          <button type="button" class="chip">Explain a contract clause</button>
        </div>
      </div>
      <div class="msg user"><div class="ava">R</div>
        <div class="body">What should I pack for three days on the coast?</div></div>
      <div class="msg bot"><div class="ava">T</div>
        <div class="body">Layers, a rain jacket and shoes that can get wet.<pre>jacket, fleece, boots</pre></div></div>
    </div>
    <div class="composer">
      <div class="composer-inner">
        <button type="button" class="tool-btn" aria-label="Tools">+</button>
        <textarea class="chat-input" id="composer" rows="1" placeholder="Message Tamblin"></textarea>
        <button type="button" class="mic-btn" aria-label="Dictate">&#9679;</button>
        <button type="button" class="send" aria-label="Send">&#8593;</button>
      </div>
      <div class="composer-note">Tamblin can make mistakes.</div>
    </div>
  </section>
</div>
<div id="onboard" style="display: block">Tell us about yourself</div>
<div id="helpModal" hidden>
  <a id="helpPrivacy" href="/privacy">Privacy</a>
  <a id="helpDownload" href="/download">Download for desktop</a>
  <a id="helpDownloadElsewhere" href="https://www.example.org/get/download">Download</a>
  <a id="helpDownloads" href="/downloads">All downloads</a>
</div>
<div id="settingsModal" hidden>
  <div class="settings">
    <nav class="set-nav" id="setNav">
      <button type="button" class="st" data-p="account">Account</button>
      <button type="button" class="st on" data-p="general">General</button>
      <button type="button" class="st" data-p="billing">Billing</button>
      <button type="button" class="st" data-p="voice">Voice</button>
      <button type="button" class="st" data-p="admin">Admin</button>
      <button type="button" class="st" data-p="data">Data</button>
      <button type="button" class="st" data-p="personalization">Personalization</button>
      <button type="button" class="st" data-p="subscription">Subscription</button>
      <button type="button" class="st" data-p="security">Security</button>
      <button type="button" class="st" data-p="notifications">Notifications</button>
    </nav>
    <div class="set-body"><div id="setPages"><div class="set-page"><h3>General</h3></div></div></div>
  </div>
</div>
"""

STYLED_LOGIN_BODY = _SITE_STYLE + """
<div class="wrap">
  <aside class="brand-panel">
    <div class="lockup"><span class="wordmark">Tamblin</span></div>
    <div class="hero">A direct, private AI assistant.</div>
    <ul class="points"><li>Private by default</li></ul>
  </aside>
  <main class="panel">
    <div class="card">
      <div class="eyebrow">Welcome back</div>
      <h2>Sign in</h2>
      <p class="sub">Use your Tamblin account.</p>
      <label>Email <input type="email" placeholder="you@example.org"></label>
      <button type="button" class="cta">Continue</button>
      <p class="terms-note">By continuing you accept the <a href="/privacy">privacy notice</a>.</p>
    </div>
  </main>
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
              head_extra="", body_extra="", body=None):
    """The chat page; the options take away or add to what the real one has.
    body replaces the page's own markup (STYLED_CHAT_BODY, for example)."""
    body = (_CHAT_BODY if body is None else body) + (_VERSION_LABELS_SCRIPT if version_labels else "") \
        + body_extra
    return _page("chat", "Tamblin", body, theme, lang, theme_meta, head_extra)


def login_page(theme="light", lang="en", head_extra="", body=None):
    return _page("login", "Sign in - Tamblin", _LOGIN_BODY if body is None else body, theme, lang,
                 head_extra=head_extra)


def plain_page(name, title):
    return _page(name, title, f"<h1>{title}</h1>")
