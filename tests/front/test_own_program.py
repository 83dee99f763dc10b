"""examples/own-program's squares, run headless as the package's user runs it:
python3 test_own_program.py PATH-TO-squares"""

import os
import select
import subprocess
import sys
import time
import unittest

if len(sys.argv) < 2:
    sys.exit("usage: test_own_program.py PATH-TO-squares")
SQUARES = os.path.abspath(sys.argv.pop(1))
TIMEOUT = 30
# The colours' numbers, written over their swatches on the graphics screen.
LABELS = "".join(f"  {colour:<3}" for colour in range(16)).rstrip()


def environment():
    env = dict(os.environ, SIXTEEN_BACKEND="headless")
    env.pop("DISPLAY", None)
    return env


class Squares(unittest.TestCase):
    def test_asks_draws_and_ends(self):
        for typed, count in (("4", 4), ("99", 15), ("-1", 15)):
            with self.subTest(typed=typed):
                done = subprocess.run([SQUARES], input=f"{typed}\n\n".encode(), capture_output=True,
                                      env=environment(), timeout=TIMEOUT)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(done.stdout.decode(), "squares, nested, in colours 1 to 15\n"
                                 f"сколько квадратов? {typed}\nрисую квадраты: {count}\n"
                                 f"{LABELS}\n\n\n\nexit? \n")

    def test_lines_before_the_picture_show_while_it_waits(self):
        # The line written just before the graphics screen must not wait for the program's end.
        with subprocess.Popen([SQUARES], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              env=environment()) as program:
            program.stdin.write(b"4\n")
            program.stdin.flush()
            seen = b""
            deadline = time.monotonic() + TIMEOUT
            while "рисую квадраты: 4\n".encode() not in seen and time.monotonic() < deadline:
                ready, _, _ = select.select([program.stdout], [], [], deadline - time.monotonic())
                if not ready:
                    break
                chunk = os.read(program.stdout.fileno(), 4096)
                if not chunk:
                    break
                seen += chunk
            self.assertIsNone(program.poll(), "squares ended before its exit prompt")
            program.stdin.close()
            program.wait(TIMEOUT)
            self.assertIn("рисую квадраты: 4\n".encode(), seen)


if __name__ == "__main__":
    unittest.main()
