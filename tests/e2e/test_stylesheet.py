"""The presentation stylesheet: its text, and what it does to the service's
pages in the real shell.

StylesheetTextTest reads page/desktop.css and needs no display. The other
tests run the real shell against the stand-in, on pages built in the web
application's own classes (standin_pages.STYLED_CHAT_BODY and
STYLED_LOGIN_BODY), and read computed styles through run_script. The chat page
is photographed in the light and the dark theme (see harness.artifacts_dir)."""

import json
import pathlib
import re
import subprocess
import time
import unittest

from support import standin_pages
from support.harness import SandboxTestCase
from support.waiting import wait_until
from support.x11 import colour_share, find_window, screenshot, window_geometry

STYLESHEET = pathlib.Path(__file__).resolve().parents[2] / "page" / "desktop.css"

ROOT = "html[data-tamblin-desktop]"
DARK_ROOT = ROOT + '[data-theme="dark"]'
PROMPT = "#tamblin-update-toast"

# Declarations for other WebKit ports that this engine does not know; its
# parser drops them and keeps the rest of their rules.
ENGINE_MAY_DROP = {"-webkit-app-region"}

LIGHT_CANVAS = (245, 242, 234)
DARK_CANVAS = (27, 27, 24)
LIGHT_SIDEBAR = (26, 26, 24)


def rgb(triple):
    return "rgb(%d, %d, %d)" % triple


# A small reader for the stylesheet's own text: rules, @media blocks and
# declarations. It knows what this text needs (no nesting beyond @media, no
# braces or semicolons inside strings) and fails loudly on anything else.

def _split_top_level(text, separator):
    """Splits at separator outside parentheses and quotes."""
    parts, depth, quote, start = [], 0, None, 0
    for index, char in enumerate(text):
        if quote:
            quote = None if char == quote else quote
        elif char in "\"'":
            quote = char
        elif char == "(":
            depth += 1
        elif char == ")":
            depth -= 1
            if depth < 0:
                raise ValueError(f"unbalanced parentheses in {text!r}")
        elif char == separator and depth == 0:
            parts.append(text[start:index])
            start = index + 1
    if depth or quote:
        raise ValueError(f"unbalanced parentheses or quotes in {text!r}")
    parts.append(text[start:])
    return parts


def _blocks(text):
    """(prelude, body) of each top-level block of text."""
    blocks, depth, start, prelude = [], 0, 0, None
    for index, char in enumerate(text):
        if char == "{":
            if depth == 0:
                prelude, start = text[start:index].strip(), index + 1
            depth += 1
        elif char == "}":
            depth -= 1
            if depth < 0:
                raise ValueError("a closing brace without an opening one")
            if depth == 0:
                blocks.append((prelude, text[start:index]))
                start = index + 1
    if depth or text[start:].strip():
        raise ValueError("text after the last block, or an unclosed block: "
                         + text[start:].strip()[:80])
    return blocks


def parse_stylesheet(text):
    """A list of rules: {"selectors": [...], "declarations": [(name, value,
    important)]} or {"media": condition, "rules": [...]}."""
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    rules = []
    for prelude, body in _blocks(text):
        if prelude.startswith("@"):
            match = re.fullmatch(r"@media\s+(.+)", prelude, flags=re.S)
            if not match:
                raise ValueError(f"unexpected at-rule: {prelude}")
            rules.append({"media": " ".join(match.group(1).split()),
                          "rules": parse_stylesheet(body)})
            continue
        declarations = []
        for item in _split_top_level(body, ";"):
            if not item.strip():
                continue
            name, colon, value = item.partition(":")
            if not colon:
                raise ValueError(f"not a declaration: {item.strip()!r} in {prelude}")
            value = " ".join(value.split())
            important = value.endswith("!important")
            value = value[:-len("!important")].strip() if important else value
            declarations.append((name.strip(), value, important))
        rules.append({"selectors": [" ".join(s.split()) for s in _split_top_level(prelude, ",")],
                      "declarations": declarations})
    return rules


def style_rules(rules):
    """Every style rule, those inside @media blocks included."""
    for rule in rules:
        if "media" in rule:
            yield from style_rules(rule["rules"])
        else:
            yield rule


def normalise_selector(text):
    """Spacing around combinators and a universal selector before a
    pseudo-element or other simple selector are written either way."""
    text = re.sub(r"\s*([,>+~])\s*", r"\1", " ".join(text.split()))
    return re.sub(r"(^|[ ,>+~(])\*(?=[:\[.#])", r"\1", text)


class StylesheetTextTest(unittest.TestCase):
    """The text as written: scoped, self-contained and well-formed."""

    @classmethod
    def setUpClass(cls):
        cls.text = STYLESHEET.read_text(encoding="utf-8")
        cls.rules = parse_stylesheet(cls.text)

    def test_plain_ascii_without_outside_resources_or_template_markers(self):
        self.assertTrue(self.text.isascii())
        for outside in ("@import", "@font-face", "url("):
            self.assertNotIn(outside, self.text)
        # The build fills in @NAME@ markers in page files; this text has none,
        # so what the page receives is the text as written.
        self.assertIsNone(re.search(r"@[A-Za-z0-9_./+-]+@", self.text))

    def test_every_rule_depends_on_the_desktop_markers(self):
        selectors = [s for rule in style_rules(self.rules) for s in rule["selectors"]]
        self.assertGreater(len(selectors), 100)
        for selector in selectors:
            with self.subTest(selector=selector):
                if selector.startswith(PROMPT):
                    # Only the bridge script creates the restart prompt.
                    self.assertRegex(selector, r"^#tamblin-update-toast($|[ .:])")
                else:
                    self.assertRegex(selector, r"^html\[data-tamblin-desktop\]($|[ \[:])")
        self.assertEqual({rule["media"] for rule in self.rules if "media" in rule},
                         {"(min-width: 861px)", "(max-width: 900px)",
                          "(prefers-reduced-motion: reduce)"})

    def test_the_dark_theme_overrides_every_token_and_nothing_else_defines_one(self):
        by_selector = {}
        for rule in style_rules(self.rules):
            tokens = {name for name, _, _ in rule["declarations"] if name.startswith("--")}
            if tokens:
                by_selector[tuple(rule["selectors"])] = tokens
        light = by_selector.pop((ROOT,), set())
        dark = by_selector.pop((DARK_ROOT,), set())
        self.assertEqual(by_selector, {}, "custom properties outside the two token rules")
        self.assertEqual(len(light), 18)
        self.assertEqual(dark, light)
        used = set(re.findall(r"var\((--[a-z-]+)", self.text))
        self.assertEqual(used - light, set(), "tokens used but never defined")
        self.assertEqual(light - used, set(), "tokens defined but never used")

    def test_declarations_are_well_formed(self):
        for rule in style_rules(self.rules):
            names = [name for name, _, _ in rule["declarations"]]
            with self.subTest(selector=rule["selectors"][0]):
                self.assertTrue(names, "an empty rule")
                self.assertEqual(len(names), len(set(names)), "a property set twice")
                for name, value, _ in rule["declarations"]:
                    self.assertRegex(name, r"^(--|-webkit-)?[a-z]+(-[a-z]+)*$")
                    self.assertTrue(value, f"{name} without a value")
                    self.assertNotIn("!", value)
                    # A colon in a value is a missing semicolon before it.
                    self.assertNotIn(":", value, f"{name}: {value}")


# Reads computed styles in the page: look(probes) maps each name to the
# computed value of [selector, property, pseudo-element] (null when nothing
# matches the selector).
LOOK = """
function look(probes) {
  var out = {};
  Object.keys(probes).forEach(function (name) {
    var probe = probes[name];
    var element = document.querySelector(probe[0]);
    out[name] = element ? getComputedStyle(element, probe[2] || null).getPropertyValue(probe[1]).trim()
                        : null;
  });
  return out;
}
function setRoot(name, value) {
  if (value === null) document.documentElement.removeAttribute(name);
  else document.documentElement.setAttribute(name, value);
}
function frames() {
  return new Promise(function (resolve) {
    requestAnimationFrame(function () { requestAnimationFrame(resolve); });
  });
}
"""

# Styles that the stylesheet changes on the styled chat page, each a different
# kind of rule: base, tokens, hidden elements, layout, attribute selectors.
MARKED_PROBES = {
    "body": ["body", "background-color"],
    "root": ["html", "background-color"],
    "onboard": ["#onboard", "display"],
    "download": ["#helpDownload", "display"],
    "topbar": [".topbar", "min-height"],
    "sbTop": [".sb-top", "padding-top"],
    "sidebar": [".sidebar", "background-color"],
    "columns": [".app", "grid-template-columns"],
    "userBody": [".msg.user .body", "border-top-left-radius"],
    "send": [".send", "background-color"],
    "avatar": [".avatar", "width"],
    "navOrder": ['.set-nav .st[data-p="voice"]', "order"],
}


class StylesheetPageTest(SandboxTestCase):

    def open_styled(self, standin=None, page="chat"):
        """The shell on the styled chat page (or, after it, the sign-in page);
        returns the stand-in and the page's "load" report."""
        standin = standin or self.start_standin()
        standin.chat_options = {"body": standin_pages.STYLED_CHAT_BODY}
        standin.login_options = {"body": standin_pages.STYLED_LOGIN_BODY}
        self.shell = self.start_shell()
        report = standin.wait_for_chat_load(timeout=30)
        self.assertIsNotNone(report, "the chat page never loaded\n" + self.shell.log())
        self.assertEqual(report["desktop"]["styles"], 1)
        if page != "chat":
            report = self.navigate(standin, report, self.origin + "/" + page)
        return standin, report

    def page(self, standin, report, body, timeout=10):
        """Runs an async function body with the LOOK helpers; returns its value."""
        return standin.run_script(
            report["doc"], LOOK + f"return (async function () {{ {body} }})();", timeout)

    def look(self, standin, report, probes, before=""):
        return self.page(standin, report, before + f"return look({json.dumps(probes)});")

    def photograph(self, name, page_height=None):
        """A picture of the window (of its page alone, the bottom page_height
        rows below the menu bar, if given), cut from the screen, for people to
        look at; its path, or None. (A picture of the window alone can show an
        older frame of its web view.)"""
        window = find_window(pid=self.shell.pid, name="^Tamblin$", timeout=10)
        geometry = window and window_geometry(window)
        screen = self.artifact(name + ".screen.png")
        if not geometry or not screenshot(screen):
            return None
        path = self.artifact(name + ".png")
        x, y, width, height = geometry
        if page_height is not None:
            y, height = y + height - page_height, page_height
        cut = subprocess.run(["convert", str(screen), "-crop", f"{width}x{height}+{x}+{y}",
                              "+repage", str(path)], capture_output=True, timeout=30)
        screen.unlink()
        return path if cut.returncode == 0 else None

    # The text in the engine

    def test_the_engine_keeps_every_rule_and_declaration(self):
        standin, report = self.open_styled()
        found = self.page(standin, report, """
            var style = document.getElementById("tamblin-desktop-style");
            function read(list) {
              return Array.prototype.map.call(list, function (rule) {
                if (rule instanceof CSSMediaRule) {
                  return { media: rule.conditionText, rules: read(rule.cssRules) };
                }
                return { selector: rule.selectorText || null, type: rule.constructor.name };
              });
            }
            return { text: style.textContent, rules: read(style.sheet.cssRules) };""")
        written = parse_stylesheet(found["text"])
        self.assertGreater(len(written), 100)

        def compare(written, read, where):
            self.assertEqual(len(read), len(written), f"rules dropped or added {where}")
            for mine, theirs in zip(written, read):
                if "media" in mine:
                    self.assertEqual(" ".join(theirs.get("media", "").split()), mine["media"])
                    compare(mine["rules"], theirs["rules"], "in @media " + mine["media"])
                else:
                    self.assertEqual(theirs["type"], "CSSStyleRule")
                    self.assertEqual(normalise_selector(theirs["selector"]),
                                     normalise_selector(", ".join(mine["selectors"])))
        compare(written, found["rules"], "at the top level")

        # Every declaration is one that this engine's parser accepts.
        declarations = sorted({(name, value) for rule in style_rules(written)
                               for name, value, _ in rule["declarations"]})
        rejected = self.page(standin, report, f"""
            return {json.dumps(declarations)}.filter(function (pair) {{
              return !CSS.supports(pair[0], pair[1]);
            }});""")
        self.assertEqual({name for name, _ in rejected} - ENGINE_MAY_DROP, set(),
                         f"declarations the engine drops: {rejected}")

    # Scope

    def test_rules_apply_only_with_the_desktop_markers(self):
        standin = self.start_standin()
        standin, report = self.open_styled(standin)
        marked = self.look(standin, report, MARKED_PROBES)
        self.assertEqual(marked["body"], rgb(LIGHT_CANVAS))
        self.assertEqual(marked["onboard"], "none")
        self.assertEqual(marked["topbar"], "52px")

        # The same document without the marker looks as the website made it:
        # every probe changes, and comes back with the marker.
        unmarked = self.look(standin, report, MARKED_PROBES,
                             'setRoot("data-tamblin-desktop", null);')
        for name in MARKED_PROBES:
            with self.subTest(probe=name):
                self.assertNotEqual(unmarked[name], marked[name])
        self.assertEqual(unmarked["onboard"], "block")
        again = self.look(standin, report, MARKED_PROBES, 'setRoot("data-tamblin-desktop", "");')
        self.assertEqual(again, marked)

        # A page of another host gets no stylesheet; and even the stylesheet's
        # text, put into that page, changes nothing but the restart prompt.
        # (Pages of other hosts get no document-start script, so the text is
        # carried over from the service page.)
        stylesheet = self.page(standin, report, "return window.__TAMBLIN_DESKTOP_CSS__;")
        other = self.navigate(standin, report, "https://elsewhere.example/chat")
        self.assertEqual(other["desktop"]["styles"], 0)
        self.assertFalse([a for a in other["rootAttributes"] if a.startswith("data-tamblin-")])
        before = self.look(standin, other, MARKED_PROBES)
        self.assertEqual(before, unmarked)
        state = self.page(standin, other, """
            var style = document.createElement("style");
            style.textContent = """ + json.dumps(stylesheet) + """;
            document.head.appendChild(style);
            var prompt = document.createElement("div");
            prompt.id = "tamblin-update-toast";
            prompt.innerHTML = '<div class="sud-copy"><strong>Ready</strong></div>';
            document.body.appendChild(prompt);
            return { rules: style.sheet.cssRules.length,
                     look: look(""" + json.dumps(MARKED_PROBES) + """),
                     prompt: look({ position: ["#tamblin-update-toast", "position"],
                                    background: ["#tamblin-update-toast", "background-color"],
                                    z: ["#tamblin-update-toast", "z-index"] }) };""")
        self.assertGreater(state["rules"], 100)
        self.assertEqual(state["look"], unmarked)
        self.assertEqual(state["prompt"],
                         {"position": "fixed", "background": "rgb(27, 28, 25)", "z": "2147483000"})

    # Themes

    def test_light_and_dark_themes(self):
        standin, report = self.open_styled()
        # Shown the way the bridge shows it when the page goes offline.
        self.page(standin, report,
                  'document.getElementById("desktopNetworkBanner").classList.add("show");')
        probes = {
            "body": ["body", "background-color"],
            "text": [".chat-title", "color"],
            "scheme": ["html", "color-scheme"],
            "panel": [".msg.user .body", "background-color"],
            "sidebar": [".sidebar", "background-color"],
            "sidebarText": [".sb-brand .nm", "color"],
            "send": [".send", "background-color"],
            "banner": ["#desktopNetworkBanner", "background-color"],
            "bannerText": ["#desktopNetworkBanner", "color"],
        }
        tokens = sorted({name for rule in style_rules(parse_stylesheet(STYLESHEET.read_text()))
                         if rule["selectors"] == [ROOT] for name, _, _ in rule["declarations"]
                         if name.startswith("--")})
        read_tokens = ("return " + json.dumps(tokens) + ".map(function (name) {"
                       " return getComputedStyle(document.documentElement)"
                       ".getPropertyValue(name).trim(); });")

        light = self.look(standin, report, probes)
        light_tokens = self.page(standin, report, read_tokens)
        self.assertEqual(light["body"], rgb(LIGHT_CANVAS))
        self.assertEqual(light["text"], "rgb(32, 32, 30)")
        self.assertEqual(light["scheme"], "light")
        self.assertEqual(light["panel"], "rgb(255, 255, 255)")
        self.assertEqual(light["sidebar"], rgb(LIGHT_SIDEBAR))
        self.assertEqual(light["send"], "rgb(180, 134, 44)")
        self.check_screenshot("chat-light", standin, report, present=[(LIGHT_CANVAS, 0.25), (LIGHT_SIDEBAR, 0.05)])

        dark = self.look(standin, report, probes, 'setRoot("data-theme", "dark");')
        dark_tokens = self.page(standin, report, read_tokens)
        self.assertEqual(dark["body"], rgb(DARK_CANVAS))
        self.assertEqual(dark["text"], "rgb(238, 234, 225)")
        self.assertEqual(dark["scheme"], "dark")
        self.assertEqual(dark["panel"], "rgb(38, 38, 34)")
        self.assertEqual(dark["sidebar"], "rgb(18, 18, 16)")
        self.assertEqual(dark["send"], "rgb(198, 154, 67)")
        # Every token switches at once ...
        self.assertTrue(all(light_tokens) and all(dark_tokens))
        self.assertEqual([t for t, a, b in zip(tokens, light_tokens, dark_tokens) if a == b], [])
        # ... while the sidebar stays dark and the banner keeps its colours.
        self.assertEqual((dark["banner"], dark["bannerText"]), (light["banner"], light["bannerText"]))
        self.assertEqual(light["banner"], "rgb(36, 35, 31)")
        for theme in (light, dark):
            channels = [int(v) for v in re.findall(r"\d+", theme["sidebar"])[:3]]
            self.assertLess(max(channels), 40)
        self.check_screenshot("chat-dark", standin, report, present=[(DARK_CANVAS, 0.25)], absent=[LIGHT_CANVAS])

        # Any other value is the light theme.
        back = self.look(standin, report, probes, 'setRoot("data-theme", "Dark");')
        self.assertEqual(back, light)

    def check_screenshot(self, name, standin, report, present=(), absent=()):
        """Photographs the page until colours of present fill at least their
        share of it and colours of absent (almost) none of it. The menu bar
        above the page follows the desktop's theme, not the page's."""
        page_height = self.page(standin, report, "return innerHeight;")
        shares = {}

        def on_screen():
            path = self.photograph(name, page_height)
            if path is None:
                return None
            area = (0, 0) + tuple(int(v) for v in subprocess.run(
                ["identify", "-format", "%w %h", str(path)], capture_output=True, text=True,
                timeout=30).stdout.split())
            for colour in [c for c, _ in present] + list(absent):
                shares[colour] = colour_share(path, area, colour, fuzz="1%")
            return (all(shares[c] > share for c, share in present)
                    and all(shares[c] < 0.005 for c in absent))

        started = time.monotonic()
        seen = wait_until(on_screen, 30, interval=0.5)
        print(f"\n{name}: on screen after {time.monotonic() - started:.1f} s", end=" ")
        self.assertTrue(seen,
                        f"{name}: colour shares on screen {shares}; see {self.artifact(name + '.png')}")

    # Hidden elements

    def test_elements_the_desktop_hides(self):
        standin, report = self.open_styled()
        shown = self.look(standin, report, {
            "onboard": ["#onboard", "display"],
            "beta": [".sb-brand .beta", "display"],
            "avatar": [".msg .ava", "display"],
            "emptyMark": [".empty > svg", "display"],
            "emptyTitle": [".empty h2", "display"],
            "modelDot": [".model-pick .dot", "display"],
            "download": ["#helpDownload", "display"],
            "downloadElsewhere": ["#helpDownloadElsewhere", "display"],
            "downloads": ["#helpDownloads", "display"],
            "privacy": ["#helpPrivacy", "display"],
            "banner": ["#desktopNetworkBanner", "display"],
        })
        self.assertEqual(shown, {
            # The page's own inline display:block does not bring it back.
            "onboard": "none", "beta": "none", "avatar": "none", "emptyMark": "none",
            "emptyTitle": "block", "modelDot": "none", "download": "none",
            "downloadElsewhere": "none", "downloads": "inline", "privacy": "inline",
            "banner": "none"})

        login = self.navigate(standin, report, self.origin + "/login")
        self.assertEqual(self.look(standin, login, {
            "hero": [".brand-panel .hero", "display"],
            "points": [".brand-panel .points", "display"],
            "wordmark": [".wordmark", "display"],
            "after": [".brand-panel", "display", "::after"],
            "lockup": [".brand-panel .lockup", "display"],
        }), {"hero": "none", "points": "none", "wordmark": "none", "after": "none",
             "lockup": "block"})

    # Window dragging and the title bar

    def test_title_bar_spacing_and_drag_regions(self):
        standin, report = self.open_styled()
        probes = {
            "topbarHeight": [".topbar", "min-height"],
            "topbarPadding": [".topbar", "padding"],
            "topbarLeft": [".topbar", "padding-left"],
            "topbarBorder": [".topbar", "border-bottom-width"],
            "sbTopHeight": [".sb-top", "min-height"],
            "sbTopPadding": [".sb-top", "padding"],
            "sidebarTop": [".sidebar", "padding-top"],
            "sidebarLeft": [".sidebar", "padding-left"],
        }
        linux = self.look(standin, report, probes)
        self.assertEqual(linux, {
            "topbarHeight": "52px", "topbarPadding": "7px 14px", "topbarLeft": "14px",
            "topbarBorder": "1px", "sbTopHeight": "38px", "sbTopPadding": "3px 8px 5px",
            "sidebarTop": "10px", "sidebarLeft": "10px"})
        # Collapsed on Linux: nothing to leave free for window buttons.
        collapsed = self.look(standin, report, probes,
                              'document.querySelector(".app").classList.add("collapsed");')
        self.assertEqual(collapsed["topbarLeft"], "14px")
        # On macOS the window buttons sit over the page.
        mac = self.look(standin, report, probes, 'setRoot("data-tamblin-platform", "macos");')
        self.assertEqual((mac["topbarLeft"], mac["sidebarTop"], mac["sidebarLeft"]),
                         ("86px", "38px", "10px"))
        self.assertEqual(mac["topbarHeight"], "52px")
        expanded = self.look(standin, report, probes,
                             'document.querySelector(".app").classList.remove("collapsed");')
        self.assertEqual((expanded["topbarLeft"], expanded["sidebarTop"]), ("14px", "38px"))
        self.look(standin, report, probes, 'setRoot("data-tamblin-platform", "linux");')

        # The bars are the window's drag handles; controls on them stay
        # clickable (pressed directly, not through the bar).
        state = self.page(standin, report, """
            function hit(selector) {
              var box = document.querySelector(selector).getBoundingClientRect();
              var found = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
              return found ? found.closest(selector) !== null : false;
            }
            var regions = Array.prototype.map.call(
              document.querySelectorAll("[data-shell-drag-region]"),
              function (element) { return element.className; });
            var appRegion = CSS.supports("-webkit-app-region", "drag") ? look({
              bar: [".topbar", "-webkit-app-region"], head: [".sb-top", "-webkit-app-region"],
              button: ["#openSb", "-webkit-app-region"], banner: ["#desktopNetworkBanner", "-webkit-app-region"]
            }) : null;
            function height(selector) {
              return document.querySelector(selector).getBoundingClientRect().height;
            }
            return { regions: regions, appRegion: appRegion,
                     heights: [height(".topbar"), height(".sb-top")],
                     hits: [hit("#openSb"), hit(".model-pick"), hit("#newChat")] };""")
        self.assertEqual(state["regions"], ["sb-top", "topbar"])
        self.assertEqual(state["hits"], [True, True, True])
        self.assertEqual(state["heights"], [52, 38])
        if state["appRegion"] is not None:
            self.assertEqual(state["appRegion"], {"bar": "drag", "head": "drag",
                                                  "button": "no-drag", "banner": "no-drag"})

        # The sign-in page: a narrow brand column, also inset on macOS only.
        login = self.navigate(standin, report, self.origin + "/login")
        column = {"width": [".brand-panel", "width"], "top": [".brand-panel", "padding-top"],
                  "background": [".brand-panel", "background-color"]}
        self.assertEqual(self.look(standin, login, column),
                         {"width": "88px", "top": "26px", "background": rgb(LIGHT_SIDEBAR)})
        self.assertEqual(self.look(standin, login, column,
                                   'setRoot("data-tamblin-platform", "macos");')["top"], "54px")

    # The offline banner and the settings workspace

    def test_offline_banner_when_shown(self):
        standin, report = self.open_styled()
        probes = {name: ["#desktopNetworkBanner", name] for name in (
            "display", "position", "top", "z-index", "background-color", "color",
            "border-top-color", "border-top-width", "border-top-left-radius", "font-size",
            "font-weight", "text-align", "padding")}
        hidden = self.look(standin, report, probes)
        self.assertEqual(hidden["display"], "none")

        measure = """
            var banner = document.getElementById("desktopNetworkBanner");
            banner.classList.add("show");
            var box = banner.getBoundingClientRect();
            return { look: look(PROBES), top: box.top, middle: box.left + box.width / 2,
                     width: box.width, window: innerWidth,
                     onTop: document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === banner };
            """.replace("PROBES", json.dumps(probes))
        shown = self.page(standin, report, measure)
        self.assertEqual(shown["look"], {
            "display": "block", "position": "fixed", "top": "12px", "z-index": "120",
            "background-color": "rgb(36, 35, 31)", "color": "rgb(247, 243, 232)",
            "border-top-color": "rgba(194, 146, 46, 0.45)", "border-top-width": "1px",
            "border-top-left-radius": "10px", "font-size": "12px", "font-weight": "650",
            "text-align": "center", "padding": "9px 14px"})
        self.assertAlmostEqual(shown["top"], 12, delta=0.5)
        self.assertAlmostEqual(shown["middle"], shown["window"] / 2, delta=1)
        self.assertLessEqual(shown["width"], 520)
        self.assertTrue(shown["onTop"], "the banner is covered")
        dark = self.page(standin, report, 'setRoot("data-theme", "dark");' + measure)
        self.assertEqual(dark["look"], shown["look"])

    def test_settings_workspace_orders_its_navigation(self):
        standin, report = self.open_styled()
        state = self.page(standin, report, """
            document.getElementById("settingsModal").hidden = false;
            var items = Array.prototype.slice.call(document.querySelectorAll("#setNav .st"));
            items.sort(function (a, b) {
              return a.getBoundingClientRect().top - b.getBoundingClientRect().top;
            });
            var settings = document.querySelector("#settingsModal > .settings").getBoundingClientRect();
            return {
              order: items.map(function (item) { return item.getAttribute("data-p"); }),
              gaps: items.map(function (item, index) {
                return index === 0 ? 0 : Math.round(item.getBoundingClientRect().top
                                                    - items[index - 1].getBoundingClientRect().bottom);
              }),
              heading: getComputedStyle(document.getElementById("setNav"), "::before").content,
              workspace: [Math.round(settings.width), Math.round(settings.height)],
              window: [innerWidth, innerHeight],
              centred: Math.round(settings.left + settings.width / 2 - innerWidth / 2)
            };""")
        self.assertEqual(state["order"], [
            "general", "personalization", "voice", "notifications", "data", "security",
            "subscription", "billing", "account", "admin"])
        # 2px between items, 12px more above data, subscription and account.
        self.assertEqual(state["gaps"], [0, 2, 2, 2, 14, 2, 14, 2, 14, 2])
        self.assertEqual(state["heading"], '"Settings"')
        width, height = state["window"]
        self.assertEqual(state["workspace"], [min(1040, width - 92), min(720, height - 68)])
        self.assertEqual(state["centred"], 0)


if __name__ == "__main__":
    unittest.main()
