"""Every signal that ends a program by default, on a terminal that reads and on one that has
stopped reading: the terminal comes back as it was, and the program ends by the signal.

python3 test_signals.py BIN-DIR [unittest options]

EndingTest sends each such signal to a text program and to a picture; StalledTest sends the
ending ones while the terminal's buffer is full and nobody reads it.
"""

import os
import select
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The harness of the other robustness tests; it takes BIN-DIR from the command line.
import test_robustness as harness  # noqa: E402
from pty_harness import in_system_call, screen_restored  # noqa: E402
from test_robustness import PtyTest, environment, program  # noqa: E402

TIMEOUT = harness.TIMEOUT
# These three end the program with status 128 + the signal, as a shell's own job would.
EXIT_STATUS = {signal.SIGINT: 130, signal.SIGTERM: 143, signal.SIGHUP: 129}
# AddressSanitizer reports these, sent or not, and ends the program with status 1 itself.
SANITIZER_REPORTS = {signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE}


def ending_signals():
    """Every signal whose default action ends the process, but SIGKILL, which no program can
    take, and the two that the C library keeps for its threads (below SIGRTMIN)."""
    names = ["SIGHUP", "SIGINT", "SIGQUIT", "SIGILL", "SIGTRAP", "SIGABRT", "SIGBUS", "SIGFPE",
             "SIGUSR1", "SIGSEGV", "SIGUSR2", "SIGPIPE", "SIGALRM", "SIGTERM", "SIGSTKFLT",
             "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGIO", "SIGPWR", "SIGSYS"]
    numbers = [getattr(signal, name) for name in names if hasattr(signal, name)]
    return numbers + list(range(signal.SIGRTMIN, signal.SIGRTMAX + 1))


def name_of(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"SIGRTMIN+{number - signal.SIGRTMIN}"


def expected_status(number):
    return EXIT_STATUS.get(number, -number)


class StallablePty(harness.Pty):
    """A pseudo-terminal whose buffer the test can fill: the program's terminal then takes no
    more bytes until the reader goes on."""

    def stall(self):
        """Stops reading and fills the terminal's buffer to the last byte, with NULs, which a
        terminal shows as nothing."""
        self.reading.clear()
        if not self.paused.wait(TIMEOUT):
            raise AssertionError("the reader did not stop")
        # A description of our own: the program's stays blocking.
        fd = os.open(os.ttyname(self.slave), os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
        try:
            # The terminal moves bytes on to its reader's side for a while after a write is
            # refused, which makes room again: full is when it stays unwritable.
            while select.select([], [fd], [], 0.2)[1]:
                try:
                    while True:
                        os.write(fd, b"\0" * 4096)
                except BlockingIOError:
                    pass
        finally:
            os.close(fd)

    def go_on(self):
        self.reading.set()

    def blocked_in_write(self):
        """Some thread of the program waits in write(2)."""
        return in_system_call(self.process.pid, "write")


class SignalTest(PtyTest):
    def start(self, argv, env, **options):
        terminal = StallablePty(argv, env, **options)
        self.addCleanup(terminal.close)
        return terminal

    def up(self, name):
        """NAME on a fresh terminal, up and waiting or working: a picture up, a prompt shown,
        the first line counted."""
        terminal = self.start([program(name)], environment(SIXTEEN_BACKEND="terminal"),
                              rows=30, columns=80)
        terminal.wait_for(terminal.raw, "raw mode")
        # A picture is up once its first frame follows the switch to the alternate screen.
        marker = {"bars": b"\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J", "guess": b"parol'? ",
                  "counter": b"working... 0"}[name]

        def shown():
            _, found, after = terminal.bytes().partition(marker)
            return bool(found) and (name != "bars" or bool(after))
        terminal.wait_for(shown, repr(marker))
        return terminal

    def assert_status(self, terminal, number):
        try:
            status = terminal.process.wait(TIMEOUT)
        except harness.subprocess.TimeoutExpired:
            raise AssertionError(f"{name_of(number)} did not end the program")
        if number in SANITIZER_REPORTS and status == 1:
            return
        self.assertEqual(status, expected_status(number))

    def assert_screen_restored(self, terminal):
        """Waits for the main screen and the cursor, as the output leaves them."""
        terminal.wait_for(lambda: screen_restored(terminal.bytes()),
                          "the main screen with the cursor shown")


class EndingTest(SignalTest):
    """Each ending signal sent to a text program and to a picture: stty -g as before, the main
    screen with the cursor shown, and the status of that signal."""

    def test_each_ending_signal(self):
        for name in ("counter", "bars"):
            for number in ending_signals():
                with self.subTest(name_of(number), program=name):
                    terminal = self.up(name)
                    terminal.process.send_signal(number)
                    self.assert_status(terminal, number)
                    self.assertEqual(harness.stty(terminal.slave), terminal.before)
                    self.assert_screen_restored(terminal)


class StalledTest(SignalTest):
    """A terminal that has stopped reading, its buffer full: the ending signals still end the
    program, and the terminal's settings come back. The restoring bytes go out once it reads
    again, as far as they were taken."""

    SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT)

    def stalled(self, name):
        terminal = self.up(name)
        terminal.stall()
        if name == "counter":  # its next line waits in write(2) for the terminal
            terminal.wait_for(terminal.blocked_in_write, "counter blocked in a write")
        return terminal

    def test_ending_signals_on_a_stalled_terminal(self):
        # guess waits mid-line at its prompt (the line is ended on the way out), counter in
        # a write of its own, bars with its picture up (the alternate screen is left).
        for name in ("guess", "counter", "bars"):
            for number in self.SIGNALS:
                with self.subTest(name_of(number), program=name):
                    terminal = self.stalled(name)
                    terminal.process.send_signal(number)
                    self.assert_status(terminal, number)
                    self.assertEqual(harness.stty(terminal.slave), terminal.before)
                    terminal.go_on()
                    if name == "bars":  # what it had sent of the picture is dropped
                        self.assert_screen_restored(terminal)


if __name__ == "__main__":
    unittest.main(verbosity=2)
