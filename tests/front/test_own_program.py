"""examples/own-program's squares, run headless as the package's user runs it:
python3 test_own_program.py PATH-TO-squares"""

import os
import select
import subprocess
import sys
import tempfile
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

    def test_the_headless_tools_options_and_help(self):
        with tempfile.TemporaryDirectory() as folder:
            done = subprocess.run([SQUARES, "--keys", "4{enter}{enter}", "--record", "s.gif",
                                   "--trace", "-"], capture_output=True, cwd=folder,
                                  env=dict(os.environ, SIXTEEN_BACKEND="web"), timeout=TIMEOUT)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            trace = done.stdout.decode().splitlines()
            self.assertEqual(trace[2], '0 input_number "сколько квадратов" = 4')
            # Where black is, and the four squares.
            self.assertEqual(sum(line.startswith("0 draw_box ") for line in trace), 5)
            with open(os.path.join(folder, "s.gif"), "rb") as gif:
                self.assertEqual(gif.read(6), b"GIF89a")
        done = subprocess.run([SQUARES, "--help"], capture_output=True, timeout=TIMEOUT)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(done.stdout.decode().splitlines()[:3], [
            "usage: squares [--backend NAME]", "squares: asks how many squares, answers in Russian, then shows the 16 colours and up "
            "to 15 nested squares in mode 12 and beeps",
            "keys: a number and Enter, then Enter at the exit prompt"])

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
