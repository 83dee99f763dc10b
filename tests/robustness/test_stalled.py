"""A terminal that has stopped reading: Enter ends a picture's program within a bound, as the
signals do, and the program never waits for the picture's bytes, whoever runs it.

python3 test_stalled.py BIN-DIR [unittest options]

EndTest types Enter while the terminal's buffer is full and nobody reads it; WriterTest watches
the program's own thread while its picture waits for such a terminal, run by the terminal's
owner and by someone who cannot open the terminal by its name.
"""

import fcntl
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The harness of the other robustness tests; it takes BIN-DIR from the command line.
import test_robustness as harness  # noqa: E402
from pty_harness import SYSTEM_CALLS, screen_restored  # noqa: E402
from test_robustness import environment, program  # noqa: E402
from test_signals import SignalTest  # noqa: E402

# The way back takes a few hundred ms on a terminal that has stopped reading; this is room for
# a sanitizer build on a busy machine, and none for a wait without end.
END_BOUND = 5
NOBODY = 65534


def picture(term, forced=None):
    return environment(SIXTEEN_BACKEND="terminal", TERM=term, SIXTEEN_PICTURE=forced)


def main_thread_in_write(pid):
    """Whether the program's own thread (not one it started) waits in write(2)."""
    number = SYSTEM_CALLS.get(os.uname().machine, {}).get("write")
    if number is None:
        raise unittest.SkipTest("no system call number for write on this machine")
    try:
        with open(f"/proc/{pid}/syscall") as file:
            return file.read().split()[:1] == [str(number)]
    except OSError:
        return False


class EndTest(SignalTest):
    """Enter at the prompt under a picture whose terminal has stopped reading, its buffer full:
    the program ends with status 0 within a bound, the settings come back, and once the terminal
    reads again the main screen is up with the cursor shown."""

    CASES = [  # (program, environment, rows, columns, pixels)
        ("face", picture("xterm"), 30, 80, (0, 0)),
        ("face", picture("mlterm", "sixel"), 60, 200, (2000, 1200)),
        # Enter typed while it still draws: taken at its prompt.
        ("rings", picture("xterm-kitty", "kitty"), 60, 200, (2000, 1200)),
    ]

    def test_enter_on_a_stalled_terminal(self):
        for name, env, rows, columns, pixels in self.CASES:
            with self.subTest(name, TERM=env["TERM"]):
                terminal = self.start([program(name)], env, rows=rows, columns=columns,
                                      pixels=pixels)
                terminal.wait_for(lambda: b"\x1b[?1049h" in terminal.bytes(), "the picture")
                if name == "face":
                    terminal.wait_for(lambda: b"exit?" in terminal.bytes(), "the prompt")
                terminal.stall()
                sent = time.monotonic()
                terminal.send(b"\r")
                try:
                    status = terminal.process.wait(END_BOUND)
                except harness.subprocess.TimeoutExpired:
                    self.fail(f"still running {END_BOUND} s after Enter")
                print(f"\n{name} ({env['TERM']}): ended {time.monotonic() - sent:.3f} s after "
                      "Enter", file=sys.stderr)
                self.assertEqual(status, 0)
                self.assertEqual(harness.stty(terminal.slave), terminal.before)
                terminal.go_on()
                terminal.wait_for(lambda: screen_restored(terminal.bytes()),
                                  "the main screen with the cursor shown")


class WriterTest(SignalTest):
    """bars with its picture up on a terminal that has stopped reading: the program's own thread
    never waits in write(2), and the description it shares with the shell stays blocking."""

    SAMPLES = 50

    def another_user(self):
        """How the program is kept from opening the terminal by its name: as root, run as
        nobody; else with the name closed to all but root until its picture is up. None when
        neither can be done here."""
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                return None
            return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"], False
        return [], True

    def test_picture_never_holds_the_program(self):
        runs = [("the terminal's owner", [], False)]
        other = self.another_user()
        if other is not None:
            runs.append(("another user",) + other)
        for who, prefix, close_name in runs:
            with self.subTest(who):
                terminal = self.picture_up(prefix, close_name)
                terminal.stall()
                in_write = 0
                for _ in range(self.SAMPLES):
                    in_write += main_thread_in_write(terminal.process.pid)
                    self.assertFalse(fcntl.fcntl(terminal.slave, fcntl.F_GETFL) & os.O_NONBLOCK,
                                     "the shell's description made non-blocking")
                    time.sleep(0.02)
                print(f"\nbars, {who}: in write(2) in {in_write} of {self.SAMPLES} samples",
                      file=sys.stderr)
                self.assertIsNone(terminal.process.poll())
                # A write that finds the terminal full returns at once; one may be caught so.
                self.assertLess(in_write, self.SAMPLES // 10)
                terminal.go_on()
                terminal.send(b"\x03")
                self.assert_restored(terminal, 130)

    def picture_up(self, prefix, close_name):
        argv = prefix + [program("bars")]
        if close_name:  # it starts once the name is closed
            argv = ["sh", "-c", 'read _ && exec "$0"'] + argv
        terminal = self.start(argv, picture("xterm"), rows=30, columns=80)
        if close_name:
            name = os.ttyname(terminal.slave)
            mode = os.stat(name).st_mode & 0o7777
            os.chmod(name, 0)
            self.addCleanup(os.chmod, name, mode)
            terminal.send(b"\n")
        switch = b"\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J"
        terminal.wait_for(lambda: terminal.bytes().partition(switch)[2] != b"", "the picture")
        if close_name:  # what the program writes through is chosen: the test's stall needs it
            os.chmod(name, mode)
        return terminal


if __name__ == "__main__":
    unittest.main(verbosity=2)
