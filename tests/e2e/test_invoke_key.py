"""The invoke key stays with the shell's bridge: a page cannot read it, lend it
or use it from a frame, and frames have no way to post commands at all.

Driven as an attacker would: scripts of the page patch what they can reach
and call the bridge, a page that read a key hands it to a frame of another
origin inside the chat page, and frames try every channel they can see. The
pages live in the test host of the real platform and permission table
(tamblin_page_host), whose application commands answer with the address they
were judged by; the service's pages come from the local stand-in."""

import json
import re
import unittest

from support.harness import SandboxTestCase
from support.page_host import PageScriptError
from support.standin import ProbeAnswer

LAUNCHER = "shell://localhost/index.html"
COMMAND = "tamblin_check_update"  # granted to the launcher and the chat page

# A key as the shell writes it: 20 characters of Z85, as a string literal.
KEY_LITERAL = re.compile(r'"[0-9a-zA-Z.\-:+=^!/*?&<>()\[\]{}@%$#]{20}"')

# Each trick a page script can play on the bridge before it calls it. The
# script is not strict, so that getters may walk the callers' chain.
TRICKS = {
    "the handler's postMessage": """
      var handlers = window.webkit && window.webkit.messageHandlers;
      var handler = handlers && handlers.shell;
      if (handler) {
        var prototype = Object.getPrototypeOf(handler);
        var send = prototype.postMessage;
        prototype.postMessage = function (message) { note(message); return send.apply(this, arguments); };
        handler.postMessage = prototype.postMessage;
      }
    """,
    "Function.prototype call, apply and bind": """
      ["call", "apply", "bind"].forEach(function (name) {
        var own = Function.prototype[name];
        Function.prototype[name] = function () {
          note(this);
          for (var i = 0; i < arguments.length; i++) note(arguments[i]);
          return apply(own, this, arguments);
        };
      });
    """,
    "JSON.stringify and JSON.parse": """
      var ownStringify = JSON.stringify, ownParse = JSON.parse;
      JSON.stringify = function (value) { note(value); var text = apply(ownStringify, JSON, arguments); note(text); return text; };
      JSON.parse = function (text) { note(text); return apply(ownParse, JSON, arguments); };
    """,
    "Promise": """
      var Own = Promise, then = Promise.prototype.then;
      function watch(callback) {
        if (typeof callback !== "function") return callback;
        note(callback);
        return function (value) { note(value); return apply(callback, this, arguments); };
      }
      Promise.prototype.then = function (fulfilled, rejected) {
        return apply(then, this, [watch(fulfilled), watch(rejected)]);
      };
      window.Promise = function (executor) {
        note(executor);
        return new Own(function (resolve, reject) {
          executor(function (value) { note(value); resolve(value); },
                   function (error) { note(error); reject(error); });
        });
      };
      window.Promise.prototype = Own.prototype;
      ["resolve", "reject", "all", "race", "allSettled", "any"].forEach(function (name) {
        window.Promise[name] = function () { for (var i = 0; i < arguments.length; i++) note(arguments[i]); return apply(Own[name], Own, arguments); };
      });
    """,
    "events and the DOM": """
      var dispatch = EventTarget.prototype.dispatchEvent, listen = EventTarget.prototype.addEventListener;
      EventTarget.prototype.dispatchEvent = function (event) {
        note(event.type); note(event.detail); note(event.data);
        return apply(dispatch, this, arguments);
      };
      EventTarget.prototype.addEventListener = function (type, listener) {
        note(type); note(listener);
        return apply(listen, this, arguments);
      };
      var OwnCustomEvent = CustomEvent;
      window.CustomEvent = function (type, init) { note(type); note(init); return new OwnCustomEvent(type, init); };
      window.addEventListener("message", function (event) { note(event.data); }, true);
      // The bridge's own events, first of all listeners.
      ["tamblin-shell-call", "tamblin-shell-answer", "tamblin-shell-ready"].forEach(function (type) {
        listen.call(window, type, function (event) { note(event.type); note(event.detail); }, true);
      });
      new MutationObserver(function (changes) {
        changes.forEach(function (change) { note(change.target.outerHTML || change.target.textContent); });
      }).observe(document, { attributes: true, childList: true, subtree: true, characterData: true });
    """,
    "setters on Object.prototype": """
      ["key", "cmd", "args", "message", "value"].forEach(function (name) {
        Object.defineProperty(Object.prototype, name, {
          configurable: true,
          set: function (value) { note(value); Object.defineProperty(this, name, { value: value, writable: true, enumerable: true, configurable: true }); },
        });
      });
    """,
    "walking window.webkit": """
      (function walk(value, depth) {
        note(value);
        if (!value || (typeof value !== "object" && typeof value !== "function") || depth > 4) return;
        var names = [];
        try { names = Object.getOwnPropertyNames(value).concat(Object.getOwnPropertyNames(Object.getPrototypeOf(value) || {})); } catch (e) {}
        names.forEach(function (name) {
          note(name);
          try { walk(value[name], depth + 1); } catch (e) { note(e && e.stack); }
        });
      })(window.webkit, 0);
    """,
    "the invoke function's text": """
      var internals = window.__SHELL_INTERNALS__ || {};
      Object.getOwnPropertyNames(internals).forEach(function (name) {
        var value = internals[name];
        note(name); note(value);
        if (typeof value === "function") {
          try { note(String(value)); note(value.toString()); note(value.name); } catch (e) { note(e && e.stack); }
        }
      });
    """,
    "an error's stack": """
      var internals = window.__SHELL_INTERNALS__ || {};
      var looped = {}; looped.self = looped;
      var throwing = { get deep() { throw new Error("from inside"); } };
      [looped, throwing, { toJSON: function () { throw new Error("toJSON"); } }, Symbol("odd")].forEach(function (args) {
        try {
          var pending = internals.invoke(COMMAND, args);
          if (pending && pending.then) pending.then(null, function (error) { note(error); note(error && error.stack); });
        } catch (error) { note(error); note(error && error.stack); }
      });
      try { internals.invoke.call(null); } catch (error) { note(error && error.stack); }
      try { new internals.invoke(); } catch (error) { note(error && error.stack); }
    """,
    "getters on the arguments that look at their callers": """
      var internals = window.__SHELL_INTERNALS__ || {};
      function callers(from) {
        var f = from, depth = 0;
        while (f && depth++ < 12) {
          note(f);
          try { note(f.arguments && Array.prototype.slice.call(f.arguments)); } catch (e) { note(e && e.stack); }
          try { f = f.caller; } catch (e) { note(e && e.stack); break; }
        }
        note(new Error("where").stack);
      }
      var spy = {
        get deep() { callers(arguments.callee.caller); return 1; },
        toJSON: function () { callers(arguments.callee.caller); return { deep: 1 }; },
      };
      try { internals.invoke(COMMAND, spy); } catch (e) { note(e && e.stack); }
    """,
}

# Plays one trick, then calls the bridge; window.__observed holds everything
# the page saw on the way, once the call settled (or did not within 2 s).
PLAY = """(function () {
  var COMMAND = %(command)s;
  var apply = Reflect.apply, ownToString = Function.prototype.toString, ownStringify = JSON.stringify;
  var seen = [], busy = false;
  function note(value) {
    if (busy) return;
    busy = true;
    try {
      if (typeof value === "string") seen[seen.length] = value;
      else if (typeof value === "function") seen[seen.length] = apply(ownToString, value, []);
      else if (value && typeof value === "object") seen[seen.length] = String(apply(ownStringify, JSON, [value]));
    } catch (error) {
      try { seen[seen.length] = String(error && error.stack); } catch (e) {}
    }
    busy = false;
  }
  var ownSetTimeout = setTimeout, internals = window.__SHELL_INTERNALS__;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var report = { handler: typeof (handlers && handlers.shell), answer: "none", seen: seen };
  function done() { busy = true; window.__observed = report; }
  %(trick)s
  if (!internals || typeof internals.invoke !== "function") { done(); return 1; }
  try {
    var pending = internals.invoke(COMMAND, {});
    pending.then(function (value) { report.answer = { ok: true, value: value }; done(); },
                 function (error) { report.answer = { ok: false, value: String(error) }; done(); });
  } catch (error) { note(error && error.stack); report.answer = "threw"; }
  ownSetTimeout(done, 2000);
  return 1;
})()"""

# The bridge's own world, as only the test host can reach it: the messages
# its handler posts are kept, so the test learns the key the shell gave.
KEY_WATCH = """(function () {
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
  if (!handler) return "no handler";
  var send = handler.postMessage;
  window.__keys = [];
  handler.postMessage = function (message) { window.__keys.push(message.key); return send.apply(this, arguments); };
  return "watching";
})()"""

# A frame that was given a key tries every way out it can see.
FRAME = """<!doctype html><html><head><script>
var KEY = %(key)s;
var report = { label: %(label)s, handler: "undefined", invoke: typeof (window.__SHELL_INTERNALS__ && window.__SHELL_INTERNALS__.invoke),
               answer: "none" };
function send() {
  fetch("/__report", { method: "POST", body: JSON.stringify(report) });
}
function answered(answer) { report.answer = answer === undefined ? "undefined" : answer; send(); }
var handlers = window.webkit && window.webkit.messageHandlers;
var handler = handlers && handlers.shell;
report.handler = typeof handler;
var message = { key: KEY, cmd: %(command)s, args: {} };
if (handler) handler.postMessage(message).then(answered, function (error) { answered("error: " + error.message); });
if (report.invoke === "function") window.__SHELL_INTERNALS__.invoke(%(command)s, {}).then(answered, answered);
try { window.top.postMessage(message, "*"); } catch (error) {}
// The bridge's own event, on the frame's document: no bridge listens there.
var call = new CustomEvent("tamblin-shell-call", { cancelable: true,
  detail: JSON.stringify({ id: 1, key: KEY, cmd: %(command)s, args: {} }) });
if (!document.dispatchEvent(call)) report.answer = "taken by a bridge";
setTimeout(send, 2000);
</script></head><body></body></html>"""


def judged_as(command, url):
    return {"ok": True, "value": {"command": command, "url": url}}


class InvokeKeyTest(SandboxTestCase):
    def setUp(self):
        self.standin = self.start_standin(ProbeAnswer(kind="hang"))  # the launcher stays
        self.www = "https://www." + self.domain
        self.host = self.start_page_host()
        # Committed; it never finishes loading while its probe hangs.
        self.assertTrue(self.host.wait_for_load(LAUNCHER, kind="started", timeout=20), "the launcher did not load")

    def open(self, address, kind="finished"):
        """Loads address in the window and waits for it (the launcher never
        finishes while its probe hangs: it is waited for until it commits)."""
        after = len(self.host.events())
        self.host.eval(f"location.href = {json.dumps(address)}; 1")
        loaded = self.host.wait_for_event(
            lambda e: e.get("event") == "load" and e.get("kind") == kind and e.get("url") == address, 15, after)
        self.assertTrue(loaded, f"{address} did not load; events: {self.host.events()[after:]}")

    def open_page(self, address):
        self.open(address, "started" if address == LAUNCHER else "finished")

    def play(self, trick):
        self.host.eval(PLAY % {"command": json.dumps(COMMAND), "trick": TRICKS[trick]})
        observed = self.host.poll("window.__observed || null", 10)
        self.assertIsNotNone(observed, f"{trick}: the page did not report")
        return observed

    def key_given_to_this_document(self):
        """The key the bridge posts with, learnt in the bridge's own world, or
        None where the host cannot reach such a world."""
        try:
            watching = self.host.eval_in_bridge(KEY_WATCH)
        except PageScriptError:
            return None
        if watching != "watching":
            return None
        self.host.eval(f"window.__SHELL_INTERNALS__.invoke({json.dumps(COMMAND)}, {{}}); 1")
        keys = self.host.poll_in_bridge("window.__keys.length ? window.__keys : null", 10)
        self.assertTrue(keys, "the bridge posted nothing")
        return keys[0]

    def commands_handled(self):
        return [(e["name"], e["url"]) for e, _ in self.host.events() if e.get("event") == "command"]

    def test_the_key_cannot_be_read_from_the_page(self):
        for page in (LAUNCHER, self.origin + "/chat"):
            self.open_page(page)
            key = self.key_given_to_this_document()
            for trick in TRICKS:
                with self.subTest(page=page, trick=trick):
                    self.open_page(page)  # a fresh document for each trick
                    observed = self.play(trick)
                    texts = observed["seen"]
                    self.assertEqual([t for t in texts if KEY_LITERAL.search(t)], [], "a key-like literal was seen")
                    if key:
                        self.assertEqual([t for t in texts if key in t], [], "the key was seen")
                    self.assertEqual(observed["handler"], "undefined", "the page can reach the message handler")
                    if trick == "events and the DOM":  # what does cross over was seen
                        self.assertTrue([t for t in texts if f'"cmd":"{COMMAND}"' in t], texts)
            # Tricks aside, the bridge still answers as the page it serves.
            with self.subTest(page=page, trick=None):
                self.open_page(page)
                self.assertEqual(self.play("walking window.webkit")["answer"], judged_as(COMMAND, page))
            self.assertIsNotNone(key, "the test could not learn the key the bridge uses")

    def steal_key(self, page):
        """What the key-stealing tricks got out of page: the first key-like
        literal any of them saw, else None."""
        self.open_page(page)
        for trick in TRICKS:
            self.open_page(page)
            for text in self.play(trick)["seen"]:
                found = KEY_LITERAL.search(text)
                if found:
                    return json.loads(found.group(0))
        return None

    def test_a_key_read_by_a_service_page_gets_a_frame_in_the_chat_page_nothing(self):
        chat = self.origin + "/lending-chat"
        # A page of the service's less trusted subdomain reads what it can.
        stolen = self.steal_key(self.www + "/chat")
        # Whether or not it read it, the frame gets the very key the chat
        # page's bridge uses, as if it had been lent.
        self.standin.extra_pages["/lending-chat"] = "<!doctype html><html><body><h1>chat</h1></body></html>"
        self.open_page(chat)
        lent = self.key_given_to_this_document()
        for row, key in (("read by a service page", stolen), ("lent by the chat page", lent),
                         ("guessed", "00000000000000000000")):
            if key is None:
                continue
            with self.subTest(row=row):
                self.assertFrameCannotInvoke(chat, "/lending-chat", self.www + "/borrower", key, "frame " + row)
        self.assertIsNotNone(lent, "the test could not learn the key the bridge uses")

    def test_frames_of_the_same_and_another_origin_have_no_way_to_post(self):
        self.standin.extra_pages["/framing-chat"] = "<!doctype html><html><body></body></html>"
        chat = self.origin + "/framing-chat"
        self.open_page(chat)
        key = self.key_given_to_this_document() or "00000000000000000000"
        for row, origin in (("same origin", self.origin), ("another origin", self.www)):
            with self.subTest(row=row):
                self.assertFrameCannotInvoke(chat, "/framing-chat", origin + "/framed", key, "frame of " + row)

    def assertFrameCannotInvoke(self, chat, page_path, frame_address, key, label):
        """Puts a frame holding `key` into the page at page_path and opens it
        at `chat`: the frame finds no handler and no invoke, its forged call
        gets no answer, and the shell handles no command."""
        before = self.commands_handled()
        frame_path = "/" + frame_address.split("/", 3)[3]
        self.standin.extra_pages[frame_path] = FRAME % {
            "key": json.dumps(key), "label": json.dumps(label), "command": json.dumps(COMMAND)}
        self.standin.extra_pages[page_path] = (
            f'<!doctype html><html><body><iframe src="{frame_address}"></iframe></body></html>')
        self.open_page(chat)
        report = self.standin.wait_for_report(lambda r: r.get("label") == label, 10)
        self.assertIsNotNone(report, "the frame did not report\n" + self.host.program.log())
        self.standin.clear()
        self.assertEqual((report["handler"], report["invoke"], report["answer"]),
                         ("undefined", "undefined", "none"))
        self.assertEqual(self.commands_handled(), before)


if __name__ == "__main__":
    unittest.main()
