"""Voice input on a service page: the microphone request is asked once per
origin with the shell's prompt, and a recording of the engine's mock
microphone holds data. Needs the GStreamer plugins the install script brings."""

import json
import os
import subprocess
import tempfile
import unittest

from support.harness import SandboxTestCase
from support.waiting import wait_until
from support.x11 import press_until_gone

VOICE_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Voice</title></head><body>
<script>
  window.asks = [];
  // One microphone request: how it settled, and a recording of a few seconds.
  window.record = function (seconds) {
    var ask = { state: "pending" };
    window.asks.push(ask);
    navigator.mediaDevices.getUserMedia({ audio: true }).then(function (stream) {
      ask.state = "granted";
      ask.tracks = stream.getAudioTracks().length;
      var recorder = new MediaRecorder(stream);
      var bytes = 0, chunks = 0;
      recorder.ondataavailable = function (event) { bytes += event.data.size; chunks += 1; };
      recorder.onstop = function () {
        stream.getTracks().forEach(function (track) { track.stop(); });
        ask.recorded = { bytes: bytes, chunks: chunks, type: recorder.mimeType };
        ask.state = "recorded";
      };
      recorder.onerror = function (event) { ask.state = "recorder error: " + event.error; };
      recorder.start();
      setTimeout(function () { recorder.stop(); }, seconds * 1000);
    }, function (error) { ask.state = "refused: " + error.name; });
    return window.asks.length - 1;
  };
</script></body></html>"""


def prompt_windows():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Permission Request$"],
                         capture_output=True, text=True, timeout=10).stdout
    return out.split()


class VoiceTest(SandboxTestCase):
    def test_the_microphone_is_asked_once_per_origin_and_records(self):
        standin = self.start_standin()
        standin.extra_pages["/voice"] = VOICE_PAGE
        url = f"https://{self.domain}/voice"
        data = tempfile.mkdtemp(prefix="voice-data-")
        env = dict(os.environ, XDG_DATA_HOME=data)
        host = self.start_page_host(url=url, mock_devices=True, devices=True, env=env)
        self.assertTrue(host.wait_for_load(url, timeout=20), "the page did not load")

        first = host.eval("record(3)")
        prompts = wait_until(prompt_windows, 15)
        self.assertEqual(len(prompts or []), 1, "the prompt did not show")
        # Allowed from the keyboard, once the prompt takes answers.
        self.assertTrue(press_until_gone(prompts[0], "alt+a"), "the prompt took no answer")

        state = lambda index: host.eval(f"window.asks[{index}].state")
        wait_until(lambda: state(first) == "recorded" or state(first).startswith(("refused", "recorder")), 30)
        ask = host.eval(f"window.asks[{first}]")
        self.assertEqual(ask["state"], "recorded", ask)
        self.assertEqual(ask["tracks"], 1)
        self.assertGreater(ask["recorded"]["bytes"], 0, ask)

        # The answer is kept: the same origin is not asked again.
        second = host.eval("record(1)")
        wait_until(lambda: state(second) == "recorded" or state(second).startswith(("refused", "recorder")), 20)
        self.assertEqual(host.eval(f"window.asks[{second}].state"), "recorded")
        self.assertEqual(prompt_windows(), [])
        with open(os.path.join(data, os.environ.get("TAMBLIN_APP_ID", "app.tamblin.desktop"),
                               "permissions.json")) as kept:
            self.assertEqual(json.load(kept), {f"https://{self.domain}": {"microphone": True}})


if __name__ == "__main__":
    unittest.main()
