"""End-to-end tests of the window's partial frames: after frames that change only a few rows
(a prompt's echo and its cursor, a block that slides), the window shows exactly the headless
tool's picture, at a whole scale and at one between two.

python3 test_partial.py BIN-DIRECTORY [unittest options]"""

import os
import subprocess

import e2e
from test_window import WindowTest

ENTER = "Return"


class PartialFrameTest(WindowTest):
    def picture(self, program, keys, cursor_column):
        """The headless tool's picture after `keys`, the input cursor in the first text row."""
        path = os.path.join(self.tmp, f"{program}.png")
        done = subprocess.run([e2e.executable("headless"), program, "--keys", keys,
                               "--screen", path], capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        png = e2e.IndexedPng(path)
        png.invert_cell(1, cursor_column, e2e.MODES[12][2])
        return png

    def test_echo_and_cursor_at_a_scale_between_two(self):
        # Each key changes one text cell and the cursor's, whose edges fall inside the window's
        # pixels at this size, where the picture fills the window.
        size = (1000, 750)
        running = self.start("face", SIXTEEN_SCALE="fill")
        window = self.x.find_window("face")
        self.x.tool("xdotool", "windowsize", "--sync", str(window), *map(str, size))
        self.wait_for_picture(window, [self.picture("face", "{enter}", 7).scaled(*size)])
        self.x.send(window, "123", ["BackSpace", "Left"])
        # "exit? 12", the cursor back on the 2.
        typed = self.picture("face", "123{backspace}{left}{enter}", 8)
        self.wait_for_picture(window, [typed.scaled(*size)], timeout=20)
        self.x.type_keys(window, ENTER)
        self.assert_ends(running, 0)

    def test_block_slid_and_cleared(self):
        # One run of 60 frames, each the block a row lower, then the screen cleared: no pixel of
        # any block may stay behind.
        running = self.start("slider")
        window = self.x.find_window("slider")
        self.x.send(window, "2", [ENTER])
        expected = self.picture("slider", "2{enter}{enter}", 7).scaled(*e2e.WINDOW_SIZE)
        self.wait_for_picture(window, [expected], timeout=30)
        self.x.type_keys(window, ENTER)
        self.assert_ends(running, 0)


if __name__ == "__main__":
    e2e.main()
