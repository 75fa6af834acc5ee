"""The background update flow on the chat page of the real shell.

The page's timers are shortened by a script in the page's head (the first
check comes at 0.2 s instead of 8 s, the periodic one every 1.5 s instead of
every 6 hours), and the commands on their way to the shell are written down
there. The installation command can be answered in the page, so the restart
prompt can be reached whatever the shell's installer does with the stand-in's
manifest."""

import json
import time
import unittest

from support.shared_shell import SharedShellTestCase
from support.waiting import holds_for, wait_until

PERIOD_S = 1.5

# Runs before the bridge's second stage, which starts the update timers.
_UPDATE_PROBE = """<script>
(function () {
  "use strict";
  var SHORTER = { 8000: 200, 21600000: %d };
  window.updateTimers = [];
  function shorten(kind, own) {
    return function (callback, delay) {
      var rest = Array.prototype.slice.call(arguments, 2);
      if (SHORTER.hasOwnProperty(delay)) {
        window.updateTimers.push([kind, delay]);
        delay = SHORTER[delay];
      }
      return own.apply(window, [callback, delay].concat(rest));
    };
  }
  window.setTimeout = shorten("timeout", window.setTimeout);
  window.setInterval = shorten("interval", window.setInterval);

  // Shell commands, reported as they leave the page; some may be answered
  // here instead of by the shell ("never" answers nothing). This document's
  // own report function is kept: "window" leads to the next document once
  // the window has moved on, and late answers must not be counted there.
  var report = window.standinReport;
  var answers = ANSWERS;
  window.setCommandAnswers = function (next) { answers = next; };
  // The page's invoke hands each call to the shell's bridge as an event on
  // the document ({id, cmd, args} as JSON text) and gets the answer back as
  // another ({id, answer}); listening first, on the window, this script sees
  // both and can take a call before the bridge does.
  var CALL = "tamblin-shell-call", ANSWER = "tamblin-shell-answer";
  var sent = {};
  window.addEventListener(CALL, function (event) {
    var call = JSON.parse(event.detail);
    var cmd = call.cmd;
    var restart = document.querySelector("#tamblin-update-toast .sud-go");
    report("command", { cmd: cmd, restartLabel: restart ? restart.textContent : null });
    var stub = answers[cmd];
    if (!stub) {
      sent[call.id] = cmd;
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    if (stub === "never") return;
    Promise.resolve().then(function () {
      report("answer", { cmd: cmd, answer: stub });
      document.dispatchEvent(new CustomEvent(ANSWER, { detail: JSON.stringify({ id: call.id, answer: stub }) }));
    });
  }, true);
  window.addEventListener(ANSWER, function (event) {
    var message = JSON.parse(event.detail);
    if (!sent.hasOwnProperty(message.id)) return;
    var cmd = sent[message.id];
    delete sent[message.id];
    report("answer", { cmd: cmd, answer: message.answer });
  }, true);
  window.addEventListener("unhandledrejection", function (event) {
    report("unhandled", String(event.reason));
  });
})();
</script>
""" % int(PERIOD_S * 1000)


def update_probe(answers):
    """The head script, with the commands it answers from the start."""
    return _UPDATE_PROBE.replace("ANSWERS", json.dumps(answers))

NEWER = {"version": "1.2.0", "pub_date": "2024-05-01T10:00:00Z",
         "url": "https://tamblin.invalid/tamblin-1.2.0.tar.gz", "signature": "c2ln"}

INSTALLED = {"ok": True, "value": True}

# The prompt as a tree: [tag, attributes, text or children].
DESCRIBE_TOASTS = """
function describe(node) {
  var attributes = {};
  for (var i = 0; i < node.attributes.length; i++) attributes[node.attributes[i].name] = node.attributes[i].value;
  var children = Array.prototype.map.call(node.children, describe);
  return [node.localName, attributes, children.length ? children : node.textContent];
}
var toasts = document.querySelectorAll("#tamblin-update-toast");
return { count: toasts.length, first: toasts.length ? describe(toasts[0]) : null,
         parent: toasts.length ? toasts[0].parentNode.localName : null };
"""

EXPECTED_TOAST = [
    "div", {"id": "tamblin-update-toast", "role": "status"}, [
        ["div", {"class": "sud-copy"}, [
            ["strong", {}, "Tamblin 1.2.0 is ready"],
            ["span", {}, "Restart to finish updating."],
        ]],
        ["button", {"type": "button", "class": "sud-go"}, "Restart now"],
        ["button", {"type": "button", "class": "sud-later", "aria-label": "Later"}, "Later"],
    ],
]


class UpdateFlowTestCase(SharedShellTestCase):
    chat_options = {"head_extra": update_probe({})}
    in_app_folder = True  # where the shell's own update commands work

    def open_chat(self, answers, manifest=None):
        """A new chat page, with the commands its head script answers from
        the start; manifest is what the stand-in publishes (None: nothing)."""
        self.standin.manifest = manifest
        self.standin.chat_options = {"head_extra": update_probe(answers)}
        self.reload_chat()

    def answer(self, answers):
        self.run_in_chat("window.setCommandAnswers(%s); return true;" % json.dumps(answers))

    def reports(self, label):
        """What this page reported under label, in the order the page sent it."""
        reports = [r for r in self.standin.reports() if r.get("label") == label and r.get("doc") == self.chat["doc"]]
        return [r["extra"] for r in sorted(reports, key=lambda r: r["now"])]

    def commands(self):
        return [c["cmd"] for c in self.reports("command")]

    def wait_for_runs(self, count, after=0):
        """Waits until count more runs have checked for an update."""
        self.assertTrue(wait_until(lambda: self.commands()[after:].count("tamblin_check_update") >= count,
                                   count * PERIOD_S + 10), f"commands: {self.commands()}")
        # Let the last run finish its installation step.
        time.sleep(0.5)

    def toasts(self):
        return self.run_in_chat(DESCRIBE_TOASTS)


class RestartPromptTest(UpdateFlowTestCase):
    def test_installed_update_is_offered_and_restarts_on_request(self):
        self.open_chat({"tamblin_install_update": INSTALLED}, (200, NEWER))
        self.assertTrue(wait_until(lambda: self.toasts()["count"] == 1, 10),
                        f"commands: {self.reports('command')}")
        toasts = self.toasts()
        self.assertEqual(toasts["first"], EXPECTED_TOAST)
        self.assertEqual(toasts["parent"], "body")
        self.assertEqual(self.run_in_chat("return window.updateTimers;"),
                         [["timeout", 8000], ["interval", 21600000]])
        # The shell's own check found the version in the stand-in's manifest.
        self.assertIn({"cmd": "tamblin_check_update", "answer": {"ok": True, "value": "1.2.0"}},
                      self.reports("answer"))
        self.assertEqual(self.commands()[:2], ["tamblin_check_update", "tamblin_install_update"])

        # Later runs check and install again, but show no second prompt.
        runs = len(self.commands())
        self.wait_for_runs(2, runs)
        self.assertEqual(self.commands()[runs:runs + 2], ["tamblin_check_update", "tamblin_install_update"])
        self.assertEqual(self.toasts()["count"], 1)

        # "Later" puts the prompt away until the next run brings it back.
        self.run_in_chat('document.querySelector("#tamblin-update-toast .sud-later").click(); return true;')
        self.assertEqual(self.toasts()["count"], 0)
        self.assertTrue(wait_until(lambda: self.toasts()["count"] == 1, PERIOD_S + 5))

        # "Restart now" says so before the command leaves, and stays usable.
        self.answer({"tamblin_install_update": INSTALLED, "tamblin_restart": "never"})
        press_restart = ('var go = document.querySelector("#tamblin-update-toast .sud-go");'
                         'go.click(); return [go.textContent, go.disabled];')
        self.assertEqual(self.run_in_chat(press_restart), ["Restarting\u2026", False])
        self.assertEqual(self.run_in_chat(press_restart), ["Restarting\u2026", False])
        # Each press reports its command on its own way to the stand-in.
        def restarts():
            return [c for c in self.reports("command") if c["cmd"] == "tamblin_restart"]
        wait_until(lambda: len(restarts()) >= 2, 5)
        self.assertEqual(restarts(), [{"cmd": "tamblin_restart", "restartLabel": "Restarting\u2026"}] * 2)

        # Now to the shell: the application starts again. (This ends the
        # class's shell.)
        first = self.shell
        self.answer({"tamblin_install_update": INSTALLED})
        self.standin.run_script(self.chat["doc"], press_restart, wait=False)
        self.assertRestarted(first)


class QuietFlowTest(UpdateFlowTestCase):
    def test_nothing_is_offered_until_an_update_is_installed(self):
        # No update published: only checks, no installation.
        self.open_chat({})
        self.wait_for_runs(2)
        self.assertEqual(set(self.commands()), {"tamblin_check_update"})
        answers = [a["answer"] for a in self.reports("answer")]
        self.assertEqual(answers, [{"ok": True, "value": None}] * len(answers))

        # An update whose installation reports false.
        self.standin.manifest = (200, NEWER)
        self.answer({"tamblin_install_update": {"ok": True, "value": False}})
        runs = len(self.commands())
        self.wait_for_runs(2, runs)
        self.assertIn("tamblin_install_update", self.commands()[runs:])
        self.assertEqual(self.toasts()["count"], 0)

        # The shell's own installer, whatever it answers for the stand-in's
        # manifest, which names no real archive.
        self.answer({})
        runs = len(self.commands())
        self.wait_for_runs(2, runs)
        installs = [a["answer"] for a in self.reports("answer") if a["cmd"] == "tamblin_install_update"]
        self.assertFalse(installs[-1]["ok"], installs[-1])
        self.assertEqual(self.toasts()["count"], 0)
        self.assertEqual(self.reports("unhandled"), [])
        self.assertNotIn("tamblin_restart", self.commands())

    def test_a_run_waits_for_the_installation_before_it(self):
        self.open_chat({"tamblin_install_update": "never"}, (200, NEWER))
        self.assertTrue(wait_until(lambda: "tamblin_install_update" in self.commands(), PERIOD_S + 10))
        # Several periods pass while the installation is still under way.
        self.assertTrue(holds_for(lambda: self.commands().count("tamblin_install_update") == 1, PERIOD_S * 3),
                        self.reports("command"))
        self.assertEqual(self.commands(), ["tamblin_check_update", "tamblin_install_update"])


if __name__ == "__main__":
    unittest.main()
