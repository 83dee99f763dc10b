"""The one pseudo-terminal harness of the end-to-end tests: a program on a fresh pseudo-terminal
that is its controlling terminal (so that Ctrl+C and Ctrl+Z are signals), all it writes collected
as it comes, so that it never blocks on a full terminal; and, for the tests that read the screen,
that output shown on a pyte screen with a terminal's alternate screen.

Every wait is for what it checks, with a deadline: new output wakes it, and a condition on
something else (raw mode, a process's state) is looked at again every few milliseconds. Once the
program has ended, its last bytes are known to be in by a marker written after them through the
same terminal.
"""

import copy
import fcntl
import os
import re
import resource
import select
import struct
import subprocess
import sys
import termios
import threading
import time
import unittest

try:
    import pyte
except ImportError:
    pyte = None

TIMEOUT = 30  # seconds for an answer; generous, for sanitizer builds on a busy machine
ALTERNATE = 1049  # the alternate screen, with the cursor saved on the way in


def with_pyte(script):
    """Runs SCRIPT again under Debian's python3 when the python3 that runs it lacks pyte and
    that one has it (Debian's python3-pyte); returns whether pyte is there."""
    if pyte is not None:
        return True
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3") \
            and subprocess.run(["/usr/bin/python3", "-c", "import pyte"],
                               stderr=subprocess.DEVNULL).returncode == 0:
        os.execv("/usr/bin/python3", ["/usr/bin/python3", os.path.abspath(script)] + sys.argv[1:])
    return False


def terminal_environment(**changes):
    """The caller's environment for a program on the terminal back end of an xterm: no locale,
    no sound device, no leak report of the caller's; a change to None removes the variable."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}
    env.update(TERM="xterm", SIXTEEN_BACKEND="terminal", SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS="detect_leaks=0")
    env.update(changes)
    return {k: v for k, v in env.items() if v is not None}


def stty(fd):
    """The terminal's settings as stty -g gives them."""
    return subprocess.run(["stty", "-g"], stdin=fd, capture_output=True, text=True,
                          check=True).stdout.strip()


def raw_mode(fd):
    return not termios.tcgetattr(fd)[3] & (termios.ICANON | termios.ECHO)


def private_modes(output):
    """The terminal's private modes as OUTPUT leaves them: {mode number: set or not}."""
    modes = {}
    for numbers, letter in re.findall(rb"\x1b\[\?([\d;]+)([hl])", output):
        for number in numbers.split(b";"):
            modes[int(number)] = letter == b"h"
    return modes


def screen_restored(output):
    """Whether OUTPUT leaves the main screen up and the cursor shown."""
    modes = private_modes(output)
    return not any(modes.get(m) for m in (47, 1047, ALTERNATE)) and modes.get(25) is not False


SYSTEM_CALLS = {"x86_64": {"read": 0, "write": 1}, "aarch64": {"read": 63, "write": 64}}


def in_system_call(pid, call, fd=None):
    """Whether some thread of PID waits in the system call CALL ("read" or "write"), on the
    descriptor FD if one is named."""
    number = SYSTEM_CALLS.get(os.uname().machine, {}).get(call)
    if number is None:
        raise unittest.SkipTest(f"no system call number for {call} on this machine")
    task = f"/proc/{pid}/task"
    for tid in os.listdir(task):
        try:
            with open(f"{task}/{tid}/syscall") as file:
                fields = file.read().split()
        except OSError:
            continue
        if fields[:1] == [str(number)] and (fd is None or int(fields[1], 16) == fd):
            return True
    return False


def signal_pending(pid, number):
    """Whether signal NUMBER, sent to the process PID, is still waiting to be taken."""
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            if line.startswith(("ShdPnd:", "SigPnd:")) \
                    and int(line.split()[1], 16) >> (number - 1) & 1:
                return True
    return False


def process_state(pid):
    with open(f"/proc/{pid}/stat") as file:
        return file.read().rsplit(")", 1)[1].split()[0]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def marker():
    return b"[end of the output %d]" % os.getpid()


def read_all(master, slave, timeout=TIMEOUT):
    """All that is on its way from SLAVE to MASTER, once nothing more is written to SLAVE: read
    up to a marker written after it."""
    end, data = marker(), b""
    os.write(slave, end)
    deadline = time.monotonic() + timeout
    while not data.endswith(end):
        if not select.select([master], [], [], max(0, deadline - time.monotonic()))[0]:
            raise AssertionError(f"the terminal's last bytes never came: {data!r}")
        data += os.read(master, 65536)
    return data[:-len(end)]


# A parent for a program that is to be suspended: a process group stopped by Ctrl+Z needs one
# in its session (the kernel does not stop an orphaned group). Like a shell, it runs the program
# as the terminal's foreground job, reports its process id on the descriptor argv[1], and ends
# with its status.
JOB = r"""
import os, signal, sys
pid = os.fork()
if pid == 0:
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(sys.argv[2], sys.argv[2:])
os.write(int(sys.argv[1]), b"%d\n" % pid)
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status) % 256)
"""


class Pty:
    """ARGV on a fresh pseudo-terminal of ROWS x COLUMNS cells (and PIXELS, when told), its
    controlling terminal, with standard input and output there unless STDIN or STDOUT say
    otherwise. PREFACE is what the terminal showed before the program started."""

    def __init__(self, argv, env=None, rows=25, columns=80, pixels=(0, 0), stdin=None,
                 stdout=None, preface=b"", pass_fds=(), timeout=TIMEOUT):
        self.timeout = timeout
        self.master, self.slave = os.openpty()
        self.resize(rows, columns, pixels)
        self.before = stty(self.slave)
        self.collected = bytearray()
        self.ended_at = None  # where the program's output ends, once all of it is in
        self.arrived = threading.Condition()
        self.lock = self.arrived  # the name the robustness tests knew
        self.stopped = False
        self.reading = threading.Event()  # cleared: the terminal stops reading
        self.reading.set()
        self.paused = threading.Event()  # set while the reader has stopped
        if preface:  # in the terminal's buffer before the program's first byte
            os.write(self.slave, preface)
        slave = self.slave

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        self.process = subprocess.Popen(
            argv, env=env, preexec_fn=controlling_terminal, pass_fds=pass_fds, stderr=slave,
            stdin=slave if stdin is None else stdin, stdout=slave if stdout is None else stdout)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        while not self.stopped:
            if not self.reading.is_set():
                self.paused.set()
                self.reading.wait(0.05)
                continue
            self.paused.clear()
            if not select.select([self.master], [], [], 0.05)[0]:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            with self.arrived:
                self.collected += data
                self.arrived.notify_all()
            if b"\x1b[6n" in data:
                self.cursor_asked()

    def cursor_asked(self):
        """The program asked where the cursor is: a bare pseudo-terminal does not answer."""

    @property
    def output(self):
        """All the program has written so far (with the preface)."""
        with self.arrived:
            return bytes(self.collected[:self.ended_at])

    @output.setter
    def output(self, data):
        with self.arrived:
            self.collected = bytearray(data)
            self.arrived.notify_all()

    def bytes(self):
        return self.output

    def resize(self, rows, columns, pixels=(0, 0)):
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, *pixels))

    def raw(self):
        return raw_mode(self.slave)

    def send(self, keys):
        os.write(self.master, keys)

    def describe(self):
        return repr(self.output)

    def all_in(self):
        """Once the program has ended: waits until all it wrote has been read, by a marker
        written after it that comes out behind it. Nothing is known while the terminal does
        not read."""
        if self.ended_at is not None or not self.reading.is_set():
            return
        end = marker()
        os.write(self.slave, end)
        deadline = time.monotonic() + self.timeout
        with self.arrived:
            while not self.collected.endswith(end):
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("the terminal's last bytes never came")
                self.arrived.wait(left)
            self.ended_at = len(self.collected) - len(end)

    def wait_for(self, condition, what="the expected screen"):
        """Waits until CONDITION() holds; fails when the time is up, or when the program has
        ended with all its output read and it still does not hold."""
        deadline = time.monotonic() + self.timeout
        while True:
            with self.arrived:
                seen = len(self.collected)
            if condition():
                return
            if self.process.poll() is not None:
                self.all_in()
                if condition():
                    return
                raise AssertionError(f"ended ({self.process.returncode}) before {what}; "
                                     + self.describe())
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"timed out waiting for {what}; " + self.describe())
            with self.arrived:
                if len(self.collected) == seen:
                    self.arrived.wait(min(left, 0.02))

    def wait_exit(self):
        """The program's exit status, once all it wrote has been read."""
        try:
            status = self.process.wait(self.timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end; " + self.describe()) from None
        self.all_in()
        return status

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stopped = True
        self.reading.set()
        self.reader.join()
        os.close(self.master)
        os.close(self.slave)


class AltScreen(pyte.Screen if pyte else object):
    """A pyte screen with a terminal's alternate screen, which pyte lacks: the main screen and
    its cursor are kept while the alternate one is up, and come back when it is left. A
    scrolling region set without numbers is the whole screen, as on a terminal."""

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.main = None  # (buffer, cursor) of the main screen while the alternate one is up

    @property
    def alternate(self):
        return self.main is not None

    def reset(self):
        super().reset()
        self.main = None

    def set_margins(self, top=None, bottom=None):
        # CSI r with no numbers (pyte reads a 0) is the whole screen, as on a terminal.
        if not top and not bottom:
            top = bottom = None
        super().set_margins(top, bottom)

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and ALTERNATE in modes:
            if self.main is None:
                self.main = (copy.deepcopy(self.buffer), copy.copy(self.cursor))
                self.erase_in_display(2)
            modes = tuple(m for m in modes if m != ALTERNATE)
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and ALTERNATE in modes:
            if self.main is not None:
                self.buffer, self.cursor = self.main
                self.main = None
                self.dirty.update(range(self.lines))
            modes = tuple(m for m in modes if m != ALTERNATE)
        super().reset_mode(*modes, **kwargs)


def without_images(data, held):
    """DATA, after HELD, without the image strings (ESC _ ... ST, ESC P ... ST), which a terminal
    takes in whole and pyte would show as text: (what is shown, the start of one not yet ended)."""
    data, shown = held + data, b""
    while (start := re.search(rb"\x1b[_P]|\x1b$", data)) is not None:
        end = data.find(b"\x1b\\", start.start() + 1)
        if end < 0:
            break
        shown, data = shown + data[:start.start()], data[end + 2:]
    if start is None:
        return shown + data, b""
    return shown + data[:start.start()], data[start.start():]


class Terminal(Pty):
    """A Pty whose output is shown on a pyte screen of its size, read in UTF-8 or ENCODING. It
    answers where its cursor is, as a terminal does, unless ANSWER_CURSOR is false."""

    def __init__(self, argv, env=None, rows=25, columns=80, encoding=None, answer_cursor=True,
                 **options):
        if pyte is None:
            raise RuntimeError("no python3 with pyte (Debian's python3-pyte)")
        self.pyte_screen = AltScreen(columns, rows)
        self.stream = pyte.ByteStream(self.pyte_screen) if encoding is None else None
        self.encoding = encoding
        self.answer_cursor = answer_cursor
        self.fed = 0
        self.held = b""
        self.feeding = threading.RLock()  # the reader's thread answers from the screen too
        super().__init__(argv, env, rows=rows, columns=columns, **options)

    def cursor_asked(self):
        if self.answer_cursor:
            with self.feeding:
                cursor = self.screen.cursor
                self.send(b"\x1b[%d;%dR" % (cursor.y + 1, cursor.x + 1))

    @property
    def screen(self):
        """The screen as the output so far leaves it."""
        with self.feeding:
            return self.fed_screen()

    def fed_screen(self):
        output = self.output
        if len(output) > self.fed:
            if self.stream:
                shown, self.held = without_images(output[self.fed:], self.held)
                self.stream.feed(shown)
            else:  # an 8-bit charset: read whole again, since a character is one byte
                self.pyte_screen.reset()
                pyte.Stream(self.pyte_screen).feed(output.decode(self.encoding, errors="replace"))
            self.fed = len(output)
        return self.pyte_screen

    def resize(self, rows, columns, pixels=(0, 0)):
        """The terminal's new size, on its screen too: what came before is shown at the old."""
        if hasattr(self, "process"):
            self.screen.resize(rows, columns)
        super().resize(rows, columns, pixels)

    def describe(self):
        return "screen:\n" + self.text()

    def lines(self):
        return [line.rstrip() for line in self.screen.display]

    def text(self):
        return "\n".join(self.lines()).rstrip()

    def shows(self, line):
        return line in self.lines()

    def wait_line(self, line):
        self.wait_for(lambda: self.shows(line), repr(line))

    def wait_lines(self, start, *choices):
        """Waits until the lines from START are those of one of CHOICES (lists of lines), and
        returns its index: a row is read only once the whole answer has been written, since a
        program's output may reach the terminal in several reads."""
        def shown():
            lines = self.lines()
            return next((i for i, choice in enumerate(choices)
                         if lines[start:start + len(choice)] == choice), None)
        self.wait_for(lambda: shown() is not None,
                      " or ".join(repr(choice) for choice in choices) + f" from line {start}")
        return shown()

    def cursor_line(self):
        return self.lines()[self.screen.cursor.y]

    def wait_cursor_line(self, line):
        self.wait_for(lambda: self.cursor_line() == line, f"cursor line {line!r}")

    def wait_picture_prompt(self, prompt="exit?"):
        """Waits until a picture is up with PROMPT on the line of the cursor."""
        self.wait_for(lambda: self.screen.alternate and self.cursor_line().strip() == prompt,
                      f"the picture with {prompt!r}")

    def wait_raw(self):
        self.wait_for(self.raw, "raw mode")

    def type(self, keys, cursor_line):
        """Types KEYS and waits until the line of the cursor is CURSOR_LINE."""
        self.send(keys)
        self.wait_cursor_line(cursor_line)
