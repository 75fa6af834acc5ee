"""Whose rights a page command runs with: those of the committed document that
posted it, never those of an address the window is only on its way to.

The pages live in the test host of the real platform and permission table
(tamblin_page_host), whose application commands answer with the address they
were judged by. The service's pages come from the local stand-in."""

import json
import time
import unittest

from support import standin_pages
from support.harness import SandboxTestCase
from support.standin import ProbeAnswer

SLOW = 4  # seconds the stand-in keeps a slow page back

# Starts one command in the page, `delay` ms after `before` (which may start a
# load); the answer is kept in the page and, since the page may be on its way
# out, also sent to the stand-in.
START = """(function () {
  var internals = window.__SHELL_INTERNALS__;
  window.__callerAnswer = undefined;
  function keep(answer) {
    window.__callerAnswer = answer;
    try {
      navigator.sendBeacon("%(report)s", JSON.stringify({ label: "caller", row: %(row)s, answer: answer }));
    } catch (error) {}
  }
  var invoke = internals && internals.invoke;
  %(before)s
  if (typeof invoke !== "function") {
    keep({ ok: false, value: "no invoke function" });
    return 1;
  }
  setTimeout(function () {
    invoke(%(command)s, {}).then(
      function (value) { keep({ ok: true, value: value === undefined ? null : value }); },
      function (error) { keep({ ok: false, value: error }); });
  }, %(delay)d);
  return 1;
})()"""

# A frame of another origin tries the channel with a key it can only guess.
FRAME = """<!doctype html><html><head><script>
var internals = window.__SHELL_INTERNALS__;
var report = { label: "frame", invoke: typeof (internals && internals.invoke), answer: "none" };
var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
function send() {
  fetch("/__report", { method: "POST", body: JSON.stringify(report) });
}
if (channel) {
  channel.postMessage({ key: "00000000000000000000", cmd: "tamblin_check_update", args: {} })
    .then(function (answer) { report.answer = answer === undefined ? "undefined" : answer; send(); },
          function (error) { report.answer = "error: " + error.message; send(); });
}
setTimeout(send, 1500);
</script></head><body></body></html>"""


def refused(command):
    return {"ok": False, "value": f"Command {command} not allowed by ACL"}


def judged_as(command, url):
    return {"ok": True, "value": {"command": command, "url": url}}


NO_INVOKE = {"ok": False, "value": "no invoke function"}


class CallerTest(SandboxTestCase):
    def setUp(self):
        self.standin = self.start_standin(ProbeAnswer(kind="hang"))  # the launcher stays
        self.standin.serve_plain(80)
        self.lookalike = "not" + self.domain
        self.add_hosts_entry(f"127.0.0.1 {self.lookalike}")
        self.www = "https://www." + self.domain
        self.standin.extra_pages["/slow-chat"] = standin_pages.chat_page()
        self.standin.page_delays["/slow-chat"] = SLOW
        self.standin.extra_pages["/framed"] = (
            f'<!doctype html><html><body><iframe src="{self.www}/frame"></iframe></body></html>')
        self.standin.extra_pages["/frame"] = FRAME
        self.host = self.start_page_host()
        # Committed; it never finishes loading while its probe hangs.
        self.assertTrue(self.host.wait_for_load("shell://localhost/index.html", kind="started", timeout=20),
                        "the launcher did not load")

    def open(self, address):
        """Loads address in the window and waits for it to finish."""
        after = len(self.host.events())
        self.host.eval(f"location.href = {json.dumps(address)}; 1")
        loaded = self.host.wait_for_event(
            lambda e: e.get("event") == "load" and e.get("kind") == "finished" and e.get("url") == address,
            15, after)
        self.assertTrue(loaded, f"{address} did not load; events: {self.host.events()[after:]}")

    def run_command(self, row, command, before="", delay=0):
        """The answer the page got, or None when none came."""
        report = self.origin + "/__report"
        self.host.eval(START % {"report": report, "row": json.dumps(row), "before": before,
                                "command": json.dumps(command), "delay": delay})
        answer = self.host.poll("window.__callerAnswer || null", 3)
        if answer:
            return answer
        sent = self.standin.wait_for_report(
            lambda r: r.get("label") == "caller" and r.get("row") == row, 3)
        return sent["answer"] if sent else None

    def test_commands_are_judged_by_the_document_that_sent_them(self):
        chat = self.origin + "/chat"
        # The command goes once the load has surely started, long before the
        # stand-in answers it.
        slow_chat = self.origin + "/slow-chat"
        pending_chat = (f"location.href = {json.dumps(slow_chat)};", 500, slow_chat)
        # The launcher commits at once: the command goes at once too.
        pending_launcher = ('location.href = "shell://localhost/";', 0, "shell://localhost/")
        rows = [
            # (row, page, command, what starts before it, expected answer)
            ("launcher", None, "tamblin_check_update", ("", 0, None),
             judged_as("tamblin_check_update", "shell://localhost/index.html")),
            ("launcher, unknown", None, "TAMBLIN_RESTART", ("", 0, None),
             judged_as("TAMBLIN_RESTART", "shell://localhost/index.html")),
            ("service page", chat, "tamblin_check_update", ("", 0, None), judged_as("tamblin_check_update", chat)),
            ("service page, not granted", chat, "TAMBLIN_RESTART", ("", 0, None), refused("TAMBLIN_RESTART")),
            ("www subdomain", self.www + "/chat", "tamblin_check_update", ("", 0, None), refused("tamblin_check_update")),
            ("http page of the domain", f"http://{self.domain}/login", "tamblin_check_update", ("", 0, None), NO_INVOKE),
            ("look-alike host", f"http://{self.lookalike}/login", "tamblin_check_update", ("", 0, None), NO_INVOKE),
            ("look-alike loading the chat", f"http://{self.lookalike}/login", "tamblin_check_update",
             pending_chat, NO_INVOKE),
            ("www page loading the chat", self.www + "/chat", "tamblin_check_update", pending_chat,
             refused("tamblin_check_update")),
            ("service page loading the chat", chat, "tamblin_check_update", pending_chat,
             refused("tamblin_check_update")),
            ("service page loading the launcher", chat, "TAMBLIN_RESTART", pending_launcher,
             refused("TAMBLIN_RESTART")),
        ]
        for row, page, command, (before, delay, target), expected in rows:
            with self.subTest(row=row):
                if page:
                    self.open(page)
                after = len(self.host.events())
                self.assertEqual(self.run_command(row, command, before, delay), expected)
                if target:  # the next row starts from a settled window
                    self.host.wait_for_event(lambda e: e.get("event") == "load" and e.get("url") == target,
                                             SLOW + 5, after)
        # Nothing refused above reached the shell's handler.
        handled = [e["url"] for e, _ in self.host.events() if e.get("event") == "command"]
        self.assertEqual(handled, ["shell://localhost/index.html"] * 2 + [chat])

    def test_a_frame_of_another_origin_gets_no_answer(self):
        self.open(self.origin + "/framed")
        report = self.standin.wait_for_report(lambda r: r.get("label") == "frame", 10)
        self.assertIsNotNone(report, "the frame did not report\n" + self.host.program.log())
        self.assertEqual((report["invoke"], report["answer"]), ("undefined", "none"))
        self.assertNotIn("command", [e.get("event") for e, _ in self.host.events()])

    def test_a_flood_of_wrong_keys_is_logged_a_few_times(self):
        # Pages cannot reach the message handler at all (see test_invoke_key);
        # the flood comes from the bridge's own world, as it would from a
        # subverted web process.
        self.open(self.origin + "/chat")
        started = time.time()
        settled = self.host.eval_in_bridge("""(function () {
          var channel = window.webkit.messageHandlers.shell;
          window.__settled = 0;
          for (var i = 0; i < 20000; i++)
            channel.postMessage({ key: "wrong", cmd: "tamblin_check_update" })
              .then(function () { window.__settled++; }, function () { window.__settled++; });
          return 1;
        })()""", timeout=60)  # a busy machine takes its time over 20000 messages
        self.assertEqual(settled, 1)
        # All were dropped; only the latest few are still held without an answer.
        self.assertTrue(self.host.poll_in_bridge("window.__settled >= 20000 - 16", 20),
                        "older unanswered messages were not let go")
        log = self.host.program.log()
        lines = [line for line in log.splitlines() if "wrong invoke key" in line]
        self.assertLessEqual(len(lines), 2 + int(time.time() - started))
        self.assertTrue(lines and lines[0] == "dropped a command message with a wrong invoke key", log)


if __name__ == "__main__":
    unittest.main()
