"""End-to-end tests of what the terminal picture sends: the text line under the picture only
when it changed, and back after a redraw.

python3 test_picture_bytes.py BIN-DIR [unittest options]

On the pseudo-terminal harness of test_terminal.py (skipped, with its message, without pyte).
"""

import fcntl
import os
import struct
import sys
import termios
import unittest

try:
    import pyte  # noqa: F401
except ImportError:
    # As test_terminal.py does, but for this file: Debian's python3 may have pyte.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", os.path.abspath(__file__)] + sys.argv[1:])

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_terminal as t  # noqa: E402  (takes BIN-DIR from the arguments)


class TextLine(t.PtyTest):
    def test_sent_when_it_changed_and_after_a_resize(self):
        terminal = self.start([t.program("bars")], columns=80, rows=30)
        left, top, width, height = t.fit(80, 30)

        def counter_line(left, text_row):
            line = terminal.lines()[text_row]
            return line[left:] if line[:left].strip() == "" else None
        terminal.wait_for(lambda: counter_line(left, top + height) == " 2 /10",
                          "bars' second counter line")
        # Dozens of frames went out under the first line: it was sent once.
        self.assertEqual(terminal.output.count(b" 1 /10"), 1)
        self.assertEqual(terminal.output.count(b" 2 /10"), 1)

        terminal.screen.resize(30, 60)
        fcntl.ioctl(terminal.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 60, 0, 0))
        left, top, width, height = t.fit(60, 30)
        terminal.wait_for(lambda: counter_line(left, top + height) in (" 2 /10", " 3 /10"),
                          "the counter line under the picture fitted again")
        terminal.send(t.CTRL_C)
        self.assert_restored(terminal, 130)


if __name__ == "__main__":
    unittest.main()
