"""What a service page stores (cookies, local storage, IndexedDB) is still
there after the user quits from the keyboard and starts the shell again."""

import subprocess
import time
import unittest

from support.harness import SandboxTestCase
from support.standin import ProbeAnswer
from support.waiting import wait_until
from support.x11 import find_window

STORE = """
document.cookie = "tamblin_session=kept-1; Max-Age=86400; Path=/; Secure; SameSite=Lax";
localStorage.setItem("draft", "half a sentence");
return new Promise(function (resolve, reject) {
  var open = indexedDB.open("chats", 1);
  open.onupgradeneeded = function () { open.result.createObjectStore("drafts"); };
  open.onerror = function () { reject(open.error); };
  open.onsuccess = function () {
    var tx = open.result.transaction("drafts", "readwrite");
    tx.objectStore("drafts").put("in the database", "first");
    tx.oncomplete = function () { open.result.close(); resolve(true); };
    tx.onerror = function () { reject(tx.error); };
  };
});
"""

READ = """
return new Promise(function (resolve, reject) {
  var open = indexedDB.open("chats", 1);
  open.onupgradeneeded = function () { open.result.createObjectStore("drafts"); };
  open.onerror = function () { reject(open.error); };
  open.onsuccess = function () {
    var get = open.result.transaction("drafts").objectStore("drafts").get("first");
    get.onsuccess = function () {
      resolve({ cookie: document.cookie, draft: localStorage.getItem("draft"),
                stored: get.result === undefined ? null : get.result });
    };
    get.onerror = function () { reject(get.error); };
  };
});
"""


class SessionTest(SandboxTestCase):
    def start_and_reach_chat(self, standin, after):
        shell = self.start_shell()
        chat = standin.wait_for_chat_load(after, 30)
        self.assertIsNotNone(chat, "the chat page did not load\n" + shell.log())
        return shell, chat

    def test_cookie_and_storage_outlive_quitting(self):
        standin = self.start_standin(ProbeAnswer())
        shell, chat = self.start_and_reach_chat(standin, 0)
        self.assertTrue(standin.run_script(chat["doc"], STORE))

        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=10)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], check=True, timeout=10)
        self.assertTrue(wait_until(lambda: not shell.running(), 10), "Quit left the shell running")
        self.assertEqual(shell.process.returncode, 0, shell.log())
        # The web engine's helpers write what they still hold once the shell
        # is gone, then end by themselves, as after a quit on the desktop.
        self.assertTrue(wait_until(lambda: not shell.helpers_running(), 15), "the web engine kept running")
        shell.stop()

        again = time.time()
        _, chat = self.start_and_reach_chat(standin, again)
        request = next(r for r in standin.requests("/chat") if r.time >= again)
        self.assertIn("tamblin_session=kept-1", request.header("cookie") or "")
        self.assertEqual(standin.run_script(chat["doc"], READ),
                         {"cookie": "tamblin_session=kept-1", "draft": "half a sentence",
                          "stored": "in the database"})


if __name__ == "__main__":
    unittest.main()
