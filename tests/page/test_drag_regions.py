"""Marked page elements drag and maximise the window: the platform's
drag-region script in the real engine, with the window commands recorded."""

import json
import pathlib
import unittest

from support.harness import SandboxTestCase

FIXTURE = pathlib.Path(__file__).parent / "fixtures" / "drag_regions.html"

# Dispatches a primary-button mouse event on an element; true when the
# script claimed it (default prevented).
MOUSE = """(function (type, id, detail, x, y) {
  var event = new MouseEvent(type, { button: 0, detail: detail, bubbles: true, cancelable: true,
                                     composed: true, clientX: x, clientY: y });
  document.getElementById(id).dispatchEvent(event);
  return event.defaultPrevented;
})(%s)"""

DRAG = "plugin:window|start_dragging"
MAXIMIZE = "plugin:window|internal_toggle_maximize"


class DragRegionTest(SandboxTestCase):
    def setUp(self):
        self.host = self.start_page_host(url=FIXTURE.as_uri(), record_commands=True)
        self.assertTrue(self.host.wait_for_load(FIXTURE.as_uri(), timeout=20), "the fixture did not load")
        self.marks = 0

    def mouse(self, type_, id_, detail=1, x=5, y=5):
        return self.host.eval(MOUSE % json.dumps([type_, id_, detail, x, y])[1:-1])

    def commands_until_now(self):
        """The window commands sent since the last call, in order: a marker
        command goes through the same channel behind them."""
        self.marks += 1
        mark = f"mark-{self.marks}"
        self.host.eval(f'window.__SHELL_INTERNALS__.invoke("plugin:opener|open_url", {{url: "{mark}"}}); true')
        found = self.host.wait_for_event(
            lambda e: e.get("event") == "command" and e.get("args", {}).get("url") == mark, 5)
        self.assertIsNotNone(found, "the marker command never arrived")
        names = []
        for event, _ in reversed(self.host.events()):
            if event.get("args", {}).get("url") == f"mark-{self.marks - 1}":
                break
            if event.get("event") == "command" and event["name"].startswith("plugin:window|"):
                names.append(event["name"])
        return list(reversed(names))

    def test_single_press_drags_only_where_the_markers_say(self):
        cases = [
            ("plain", True), ("plainText", False), ("marked-true", True),
            ("deep", True), ("deepText", True), ("deepButton", False),
            ("editable", False), ("notEditable", True), ("focusable", False),
            ("unfocusable", True), ("roleLink", False), ("stopText", False), ("stop", False),
            ("unknownText", True),  # an unknown value defers to the element above
            ("markedButton", True), ("unmarkedText", False),
        ]
        self.commands_until_now()
        for element, drags in cases:
            with self.subTest(element=element):
                claimed = self.mouse("mousedown", element)
                self.assertEqual(claimed, drags)
                self.assertEqual(self.commands_until_now(), [DRAG] if drags else [])

    def test_double_click_toggles_maximise_on_release_in_place(self):
        self.commands_until_now()
        self.mouse("mousedown", "plain", 1, 10, 10)
        self.mouse("mouseup", "plain", 1, 10, 10)
        self.mouse("mousedown", "plain", 2, 10, 10)
        self.mouse("mouseup", "plain", 2, 10, 10)
        self.assertEqual(self.commands_until_now(), [DRAG, MAXIMIZE])

        # The pointer moved between the second press and its release.
        self.mouse("mousedown", "plain", 2, 10, 10)
        self.mouse("mouseup", "plain", 2, 30, 10)
        self.assertEqual(self.commands_until_now(), [])

        # Other buttons and triple clicks do nothing.
        self.host.eval(MOUSE.replace("button: 0", "button: 2") % '"mousedown", "plain", 1, 5, 5')
        self.mouse("mousedown", "plain", 3)
        self.assertEqual(self.commands_until_now(), [])


if __name__ == "__main__":
    unittest.main()
