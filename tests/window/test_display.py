"""End-to-end tests of a window program whose display goes or never shows anything, started
from a pseudo-terminal (its controlling terminal, raw while the program runs) or from pipes.

python3 test_display.py BIN-DIRECTORY [unittest options]"""

import os
import re
import subprocess
import sys
import unittest

import e2e

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import pty_harness  # noqa: E402
from pty_harness import stty  # noqa: E402

TIMEOUT = 30  # seconds for an answer; generous, for sanitizer builds on a busy machine
NOTICE = b"face: no window could be opened ("
ALTERNATE = re.compile(rb"\x1b\[\?1049([hl])")


def main_screen(output):
    """What of OUTPUT went to the terminal's main screen: all but the alternate screen's."""
    parts = ALTERNATE.split(output)
    shown, alternate = [parts[0]], False
    for letter, text in zip(parts[1::2], parts[2::2]):
        alternate = letter == b"h"
        if not alternate:
            shown.append(text)
    return b"".join(shown)


def start(test, argv, env):
    """ARGV on a fresh 80x25 pseudo-terminal, its controlling terminal."""
    terminal = pty_harness.Pty(argv, env, timeout=TIMEOUT)
    test.addCleanup(terminal.close)
    return terminal


class LostDisplayTest(unittest.TestCase):
    """The window's X connection lost, or the window destroyed under it, while the program
    waits at a prompt: one line, status 1, the terminal it was started from as before; each
    case has a server of its own."""

    def test_window_killed_destroyed_and_server_gone(self):
        lost = "the window's display was lost"
        cases = [
            ("window killed", "windowkill", lost),
            ("server gone", None, lost),
            # Its next request fails: a protocol error, not a broken connection.
            ("window destroyed", "windowclose",
             r"the window's display failed \(BadWindow \(invalid Window parameter\)\)"),
        ]
        for case, command, line in cases:
            with self.subTest(case):
                x = e2e.Xvfb()
                self.addCleanup(x.stop)
                terminal = start(self, [e2e.executable("face")], x.env(TERM="xterm"))
                window = x.find_window("face")
                terminal.wait_for(terminal.raw, "raw mode")
                if command is None:
                    x.stop()
                else:
                    x.tool("xdotool", command, str(window))
                self.assertEqual(terminal.wait_exit(), 1, terminal.bytes())
                self.assertEqual(stty(terminal.slave), terminal.before)
                # The start's question where the cursor stands shows nothing on the terminal.
                said = terminal.bytes().decode(errors="replace").replace("\x1b[6n", "")
                self.assertRegex(said, r"(^|\n)face: " + line + r"\r?\n")
                self.assertNotIn("X connection", said)
                self.assertNotIn("XIO", said)


class BlindDriverTest(unittest.TestCase):
    """A video driver that shows nothing is no window: the picture goes to the terminal, or is
    not shown on pipes, and a display or driver that was asked for is told on the main screen;
    a display not asked for needs no word."""

    DRIVERS = ["evdev", "dummy", "offscreen"]

    def test_on_a_terminal(self):
        cases = [({"SDL_VIDEODRIVER": d}, True) for d in self.DRIVERS] + [
            ({"DISPLAY": ":65000"}, True),  # a display named that is not there
            ({}, False),
        ]
        for env, told in cases:
            with self.subTest(**env):
                terminal = start(self, [e2e.executable("face")],
                               e2e.clean_environment(TERM="xterm", SDL_AUDIODRIVER="dummy",
                                                     ASAN_OPTIONS="detect_leaks=0", **env))
                terminal.wait_for(lambda: b"\x1b[?1049h" in terminal.bytes(), "the picture")
                terminal.wait_for(terminal.raw, "raw mode")
                terminal.send(b"\r")
                self.assertEqual(terminal.wait_exit(), 0, terminal.bytes())
                self.assertEqual(stty(terminal.slave), terminal.before)
                shown = main_screen(terminal.bytes())
                self.assertEqual(NOTICE in shown, told, shown)
                if told:
                    self.assertIn(b"; the picture is drawn in the terminal", shown)
                self.assertFalse(ALTERNATE.findall(terminal.bytes())[-1:] == [b"h"],
                                 "the alternate screen was left on")

    def test_on_pipes(self):
        for driver in self.DRIVERS:
            with self.subTest(driver):
                try:
                    done = subprocess.run([e2e.executable("face")], input="\n", text=True,
                                          capture_output=True, timeout=TIMEOUT,
                                          env=e2e.clean_environment(SDL_VIDEODRIVER=driver))
                except subprocess.TimeoutExpired:
                    self.fail(f"face hung with the {driver} driver")
                self.assertEqual(done.returncode, 0, done.stderr)
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertTrue(lines[0].startswith(NOTICE.decode()), lines[0])
                self.assertIn(driver, lines[0])


if __name__ == "__main__":
    e2e.main()
