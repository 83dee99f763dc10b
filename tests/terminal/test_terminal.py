"""End-to-end tests of the terminal back end: the programs in a pseudo-terminal.

python3 test_terminal.py BIN-DIR [unittest options]

Each test starts a program on a fresh pseudo-terminal (its controlling terminal, so that
Ctrl+C and Ctrl+Z are signals), shows the output on a pyte screen and types the next key only
once the program has answered the last. The tests that need pyte are skipped, with a message,
when no python3 has it; the ones on pipes run anyway.
"""

import base64
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import pty_harness  # noqa: E402
from png_reader import Png  # noqa: E402
from pty_harness import (JOB, Terminal, cpu_seconds, process_state, raw_mode,  # noqa: E402
                         read_all, stty)
from pty_harness import terminal_environment as environment  # noqa: E402

# The python3 on PATH may be another than Debian's, which has python3-pyte.
if not pty_harness.with_pyte(__file__):
    print("no python3 with pyte (Debian's python3-pyte): the pseudo-terminal tests are skipped",
          file=sys.stderr)
pyte = pty_harness.pyte

if len(sys.argv) < 2:
    sys.exit("usage: test_terminal.py BIN-DIR [unittest options]")
BIN = os.path.abspath(sys.argv.pop(1))
PROBE = os.path.join(BIN, "terminal_probe")
TIMEOUT = 20  # seconds for an answer; generous, for sanitizer builds on a busy machine

LEFT, SS3_LEFT, ESC, DEL, BS = b"\x1b[D", b"\x1bOD", b"\x1b", b"\x7f", b"\x08"
CTRL_C, CTRL_D, CTRL_Z, CTRL_BACKSLASH = b"\x03", b"\x04", b"\x1a", b"\x1c"
# Keys whose sequences must type nothing: arrows, Home, End, Delete, F1, F5, F12, Ctrl+Left,
# Shift+Up, the Linux console's F1, Alt+Left as some terminals send it, a UTF-8 letter.
IGNORED_KEYS = [b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1bOA", b"\x1b[H", b"\x1b[F", b"\x1b[3~",
                b"\x1bOP", b"\x1b[15~", b"\x1b[24~", b"\x1b[1;5D", b"\x1b[1;2A", b"\x1b[[A",
                b"\x1b[1;3D", "é".encode(), b"\x1b1", b"\x1b\x7f", b"\x1b\r"]  # Alt+1, +Backspace, +Enter


def program(name):
    return os.path.join(BIN, name)


class PtyTest(unittest.TestCase):
    def setUp(self):
        if pyte is None:
            self.skipTest("no python3 with pyte")

    def start(self, argv, env=None, **options):
        terminal = Terminal(argv, env if env is not None else environment(), timeout=TIMEOUT,
                            **options)
        self.addCleanup(terminal.close)
        return terminal

    def assert_restored(self, terminal, status):
        self.assertEqual(terminal.wait_exit(), status, terminal.text())
        self.assertEqual(stty(terminal.slave), terminal.before)
        self.assertFalse(terminal.screen.alternate, "the alternate screen is still up")


class ExitPaths(PtyTest):
    """The terminal is restored exactly on every way out, with the status of that way."""

    CASES = [  # (name, how it ends, status)
        ("Enter", lambda t: t.send(b"\r"), 0),
        ("end of input", lambda t: t.send(CTRL_D), 0),
        ("Ctrl+C", lambda t: t.send(CTRL_C), 130),
        ("SIGTERM", lambda t: t.process.send_signal(signal.SIGTERM), 143),
        ("SIGHUP", lambda t: t.process.send_signal(signal.SIGHUP), 129),
        ("Ctrl+\\", lambda t: t.send(CTRL_BACKSLASH), -signal.SIGQUIT),
        ("SIGABRT", lambda t: t.process.send_signal(signal.SIGABRT), -signal.SIGABRT),
    ]

    def test_face(self):
        # No window here: the picture is drawn in the terminal and the keys come from it; the
        # lines the terminal showed before come back.
        for name, end, status in self.CASES:
            with self.subTest(name):
                terminal = self.start([program("face")], preface=b"$ face\n")
                terminal.wait_raw()
                end(terminal)
                self.assert_restored(terminal, status)
                self.assertEqual(terminal.lines()[0], "$ face")

    def test_prompt_mid_line(self):
        # Ended at a prompt with keys typed: the shell's next line starts at the left.
        for name, end, status in self.CASES[2:5]:
            with self.subTest(name):
                terminal = self.start([PROBE, "echo"])
                terminal.wait_cursor_line("number?")
                terminal.type(b"12", "number? 12")
                end(terminal)
                self.assert_restored(terminal, status)
                self.assertEqual(terminal.screen.cursor.x, 0)

    def test_crash_signal(self):
        # A crash: the terminal comes back and the signal ends the program as it would have
        # (or the sanitizer of a sanitizer build reports it).
        terminal = self.start([PROBE, "echo"])
        terminal.wait_cursor_line("number?")
        terminal.process.send_signal(signal.SIGSEGV)
        self.assertIn(terminal.wait_exit(), (-signal.SIGSEGV, 1))
        self.assertEqual(stty(terminal.slave), terminal.before)

    def test_service_error(self):
        terminal = self.start([PROBE, "fault"])
        self.assert_restored(terminal, 1)
        self.assertIn("probe: pause: -1 seconds is outside 0 to 86400", terminal.text())


class Editor(PtyTest):
    """The line editor of input_number, as the terminal shows it."""

    def test_editing_keys(self):
        terminal = self.start([PROBE, "echo"])
        terminal.wait_cursor_line("number?")
        steps = [  # (keys, the cursor's line afterwards)
            (b"123", "number? 123"),
            (DEL, "number? 12"),
            (BS, "number? 1"),
            (LEFT, "number?"),
            (b"45", "number? 45"),
            (SS3_LEFT, "number? 4"),
            (b"6", "number? 46"),
            (ESC, "number?"),  # a lone Esc: told from a sequence by the wait after it
            (b"7" + ESC + b"8", "number? 7"),  # Alt+8: ESC and the key in one write, ignored
            (DEL + b"8", "number? 8"),
        ]
        for keys, line in steps:
            terminal.type(keys, line)
        for keys in IGNORED_KEYS:
            with self.subTest(keys=keys):
                terminal.type(keys + b"9", "number? 89")
                terminal.type(DEL, "number? 8")
        terminal.type(b"\r", "number?")
        y = terminal.screen.cursor.y
        self.assertEqual(terminal.lines()[y - 2:y + 1], ["number? 8", "value 8", "number?"])
        self.assertEqual(terminal.screen.cursor.x, len("number? "))
        terminal.type(b"0\r", "")
        self.assert_restored(terminal, 0)

    def test_enter_keys(self):
        # CR, LF, CR LF (one Enter) and the keypad's Enter of application mode.
        terminal = self.start([PROBE, "echo"])
        terminal.wait_cursor_line("number?")
        for keys, value in [(b"1\r", 1), (b"2\n", 2), (b"3\r\n", 3), (b"4\x1bOM", 4)]:
            terminal.type(keys, "number?")
            terminal.wait_line(f"value {value}")
        terminal.send(b"0\r")
        self.assert_restored(terminal, 0)
        self.assertEqual(terminal.lines()[:9], [
            "number? 1", "value 1", "number? 2", "value 2", "number? 3", "value 3",
            "number? 4", "value 4", "number? 0"])

    def test_end_of_input_only_on_an_empty_line(self):
        terminal = self.start([PROBE, "echo"])
        terminal.wait_cursor_line("number?")
        terminal.type(b"5", "number? 5")
        terminal.send(CTRL_D)  # not the end: the line has a key
        terminal.type(b"6", "number? 56")
        terminal.type(ESC, "number?")
        terminal.send(CTRL_D)  # the end, counted as Enter for the empty line
        self.assert_restored(terminal, 0)
        self.assertIn("value 0", terminal.lines())

    def test_long_line_wraps(self):
        # A line longer than the row wraps at column 80 however wide the terminal is, and
        # Backspace goes back over the wrap.
        for columns in (80, 100, 60):
            with self.subTest(columns=columns):
                terminal = self.start([PROBE, "wide"], columns=columns)
                digits = "0123456789" * 10
                terminal.wait_cursor_line("number?")
                terminal.type(b"1" * 85, "1" * 13)
                row = "number? " + "1" * 71
                terminal.type(DEL * 14, row[79 // columns * columns:])
                terminal.type(b"2", "")
                terminal.type(b"3", "3")
                terminal.type(b"\r", "exit?")
                rows = [digits[:80], digits[80:], "number? " + "1" * 71 + "2", "3", " 0",
                        "exit?"]
                self.assertEqual(self.fold(terminal.lines(), columns)[:6], rows)
                terminal.send(b"\r")
                self.assert_restored(terminal, 0)

    @staticmethod
    def fold(lines, columns):
        """The rows of 80 columns that LINES of a narrower terminal show."""
        if columns >= 80:
            return lines
        rows, row = [], ""
        for line in lines:
            row += line
            if len(line) < columns or len(row) == 80:
                rows.append(row)
                row = ""
        return rows

    def test_type_ahead(self):
        # Keys typed during a pause are not echoed then, and the prompt after it gets them.
        terminal = self.start([PROBE, "pause"])
        terminal.wait_line("waiting")
        terminal.send(b"42\r")
        terminal.wait_line("typed? 42")
        self.assertNotIn(b"42", terminal.output.partition(b"typed?")[0])
        terminal.wait_line(" 42")
        terminal.type(b"\r", "")
        self.assert_restored(terminal, 0)

    def test_suspend_and_continue(self):
        report, report_to = os.pipe()
        self.addCleanup(os.close, report)
        terminal = self.start([sys.executable, "-c", JOB, str(report_to), PROBE, "echo"],
                              pass_fds=(report_to,))
        os.close(report_to)
        pid = int(os.read(report, 32))
        terminal.wait_cursor_line("number?")
        terminal.type(b"12", "number? 12")
        terminal.send(CTRL_Z)
        terminal.wait_for(lambda: process_state(pid) == "T", "the program stopped")
        self.assertEqual(stty(terminal.slave), terminal.before)
        os.kill(pid, signal.SIGCONT)
        terminal.wait_raw()
        # The input line comes back on the terminal's current line, and editing goes on.
        terminal.wait_for(lambda: terminal.lines()[:2] == ["number? 12", "number? 12"],
                          "the input line written again")
        terminal.type(DEL + b"3\r", "number?")
        terminal.wait_line("value 13")
        terminal.send(b"0\r")
        self.assert_restored(terminal, 0)


class Screen(PtyTest):
    """What the text screen looks like on the terminal."""

    def test_lines_scroll_below_what_was_there(self):
        terminal = self.start([PROBE, "lines"], preface=b"$ one\n$ two\n")
        terminal.wait_cursor_line("exit?")
        expected = ["$ one", "$ two"] + [f"line {i}" for i in range(1, 31)] + ["exit?"]
        self.assertEqual(terminal.lines(), expected[-25:])
        terminal.send(b"\r")
        self.assert_restored(terminal, 0)

    def test_empty_lines_are_blank(self):
        # The program's new lines are blank, whatever the terminal showed on them: here five
        # lines below the cursor, left by someone before.
        terminal = self.start([PROBE, "blank"], preface=b"x\n" + b"stale\n" * 5 + b"\x1b[5A")
        terminal.wait_cursor_line("more?")
        self.assertEqual(terminal.lines()[:7], ["x", "first", "", "", "after", "more?", ""])
        terminal.type(b"\r", "exit?")
        self.assertEqual(terminal.lines(), [""] * 23 + ["last", "exit?"])
        terminal.send(b"\r")
        self.assert_restored(terminal, 0)

    def test_cyrillic(self):
        expected = ["который час", "чё не спишь?", "╔═╗"]
        for lang in ("C", "POSIX", "C.UTF-8", None):
            with self.subTest(LANG=lang):
                terminal = self.start([PROBE, "cyrillic"], env=environment(LANG=lang))
                terminal.wait_cursor_line("exit?")
                self.assertEqual(terminal.lines()[:3], expected)
                terminal.send(b"\r")
                self.assert_restored(terminal, 0)
        # The locale's own 8-bit charset, whether that locale is installed or not; CP1251 has
        # no box characters.
        for lang, encoding, box in [("ru_RU.KOI8-R", "koi8_r", "╔═╗"),
                                    ("ru_RU.CP866", "cp866", "╔═╗"),
                                    ("ru_RU.CP1251", "cp1251", "???")]:
            with self.subTest(LANG=lang):
                terminal = self.start([PROBE, "cyrillic"], env=environment(LANG=lang),
                                      encoding=encoding)
                terminal.wait_cursor_line("exit?")
                self.assertEqual(terminal.lines()[:3], expected[:2] + [box])
                terminal.send(b"\r")
                self.assert_restored(terminal, 0)

    def test_graphics_screen_leaves_the_terminal(self):
        # The mode change to a graphics screen (a picture on the alternate screen) and back
        # leaves what the terminal shows.
        terminal = self.start([PROBE, "graphics"], preface=b"$ probe\n")
        terminal.wait_picture_prompt()
        terminal.send(b"\r")
        self.assert_restored(terminal, 0)
        self.assertEqual(terminal.lines()[:3], ["$ probe", "before", ""])
        self.assertEqual((terminal.screen.cursor.y, terminal.screen.cursor.x), (2, 0))

    def test_bell_when_no_sound(self):
        terminal = self.start([PROBE, "bell"], env=environment(SDL_AUDIODRIVER="none"))
        terminal.wait_cursor_line("exit?")
        self.assertIn(b"\x07", terminal.output)
        terminal.send(b"\r")
        self.assert_restored(terminal, 0)

    def test_waiting_uses_no_processor(self):
        terminal = self.start([PROBE, "echo"])
        terminal.wait_cursor_line("number?")
        before = cpu_seconds(terminal.process.pid)
        time.sleep(1)
        used = cpu_seconds(terminal.process.pid) - before
        print(f"\nCPU time while waiting 1 s at the prompt: {used:.3f} s", file=sys.stderr)
        self.assertLess(used, 0.05)
        terminal.send(b"0\r")
        self.assert_restored(terminal, 0)


class TextPrograms(PtyTest):
    """The three dialogues on the terminal."""

    def test_a_dumb_terminal_shows_what_is_typed_once(self):
        # The terminal echoes in its own line mode, the plain lines echo into the program's
        # screen: the typed line and its end go out once, a line erased by the terminal too.
        for typed in (b"7\r", b"8\x7f7\r"):
            with self.subTest(typed=typed):
                terminal = self.start([program("guess")], env=environment(TERM="dumb"))
                terminal.wait_for(lambda: b"parol'? " in terminal.output, "the first prompt")
                terminal.send(typed)
                terminal.wait_for(lambda: terminal.output.count(b"\n") >= 3, "the answer")
                self.assertEqual(terminal.lines()[1], "parol'? 7")
                self.assertNotRegex(terminal.lines()[2], "^7")  # the answer, not the echo again

    def test_greeting(self):
        # The Cyrillic texts under LANG=C in a UTF-8 terminal, below what it showed.
        terminal = self.start([program("greeting")], env=environment(LANG="C"),
                              preface=b"$ greeting\n")
        terminal.wait_cursor_line("который час?")
        terminal.type(b"12\r", "press enter to exit. exit?")
        terminal.type(b"x", "press enter to exit. exit? x")
        terminal.send(b"\r")
        self.assert_restored(terminal, 0)
        self.assertEqual(terminal.lines()[:6], [
            "$ greeting", "который час? 12", "доброе утро", "добрый день",
            "press enter to exit. exit? x", ""])

    def test_guess(self):
        terminal = self.start([program("guess")], rows=40)
        terminal.wait_cursor_line("parol'?")
        self.assertEqual(terminal.lines()[0], "ugadai parol' ot 1 do 10")
        for typed in ["0"] + [str(n) for n in range(1, 11)]:
            y = terminal.screen.cursor.y
            terminal.send(typed.encode() + b"\r")
            wrong = [f"parol'? {typed}", "neugadal", "parol'?"]
            right = [f"parol'? {typed}", "ugadal", "press ENTER to exit", "exit?"]
            if terminal.wait_lines(y, wrong, right) == 1:
                break
        else:
            self.fail("no guess from 1 to 10 was right")
        terminal.send(b"\r")
        self.assert_restored(terminal, 0)

    # A terminal filled by `seq 1 40` and the shell's line: the cursor is on its last line.
    FILLED = b"".join(b"%d\n" % n for n in range(1, 41)) + b"$ run\n"

    def test_started_on_the_last_line(self):
        # The first line stays on the last line while the later ones scroll above it; every way
        # out gives the whole screen back to scrolling, with the cursor below that first line.
        # No guess is 0; guess ends normally at the end of input, greeting at its last Enter.
        guess = ("guess", "parol'?", ["parol'?", "ugadai parol' ot 1 do 10"], b"0\r",
                 ["parol'? 0", "neugadal", "parol'?", "ugadai parol' ot 1 do 10"], CTRL_D)
        greeting = ("greeting", "который час?", ["который час?"], b"12\r", [
            "доброе утро", "добрый день", "press enter to exit. exit?", "который час? 12"], b"\r")
        for name, ready, first, typed, foot, normal_end in [guess, greeting]:
            for way, end, status in [("normal end", normal_end, 0), ("Ctrl+C", CTRL_C, 130)]:
                with self.subTest(name, way=way):
                    terminal = self.start([program(name)], env=environment(LANG="C"),
                                          preface=self.FILLED)
                    terminal.wait_cursor_line(ready)
                    self.assertEqual(terminal.lines()[-len(first) - 1:], ["$ run"] + first)
                    terminal.send(typed)
                    terminal.wait_for(lambda: terminal.lines()[-5:] == ["$ run"] + foot,
                                      repr(foot))
                    self.assertEqual(terminal.screen.margins, (0, 23))
                    if name == "guess":  # the lines above scroll on
                        terminal.send(b"0\r")
                        terminal.wait_lines(18, ["$ run", "parol'? 0", "neugadal", "parol'? 0",
                                                 "neugadal", "parol'?", foot[-1]])
                    terminal.send(end)
                    self.assert_restored(terminal, status)
                    self.assertIsNone(terminal.screen.margins)
                    self.assertEqual(terminal.lines()[-2:], [foot[-1], ""])
                    self.assertEqual((terminal.screen.cursor.y, terminal.screen.cursor.x), (24, 0))

    def test_resized_on_the_last_line(self):
        # Taller, the region follows the last line; narrower than the grid's rows, the terminal
        # scrolls whole from then on, and the lines go on below (greeting's below its prompt on
        # the last row).
        wrong, first = ["parol'? 0", "neugadal", "parol'?"], "ugadai parol' ot 1 do 10"
        greeting = ["который час? 12", "доброе утро", "добрый день", "press enter to exit. exit?"]
        for name, ready, before, rows, columns, after, margins, foot in [
                ("guess", "parol'?", b"0\r", 30, 80, b"0\r", (0, 28), wrong[:2] + wrong + [first]),
                ("guess", "parol'?", b"0\r", 25, 60, b"0\r", None, [first] + wrong),
                ("greeting", "который час?", b"", 25, 60, b"12\r", None, greeting)]:
            with self.subTest(name, rows=rows, columns=columns):
                terminal = self.start([program(name)], env=environment(LANG="C"),
                                      preface=self.FILLED)
                terminal.wait_cursor_line(ready)
                if before:
                    terminal.send(before)
                    terminal.wait_lines(21, wrong + [first])
                terminal.resize(rows, columns)
                terminal.send(after)
                terminal.wait_lines(rows - len(foot), foot)
                self.assertEqual(terminal.screen.margins, margins)
                terminal.send(CTRL_C)
                self.assert_restored(terminal, 130)
                self.assertIsNone(terminal.screen.margins)

    def test_suspended_on_the_last_line(self):
        # Stopped, the terminal scrolls whole; continued, the two last rows come back at its foot
        # and the region with them.
        report, report_to = os.pipe()
        self.addCleanup(os.close, report)
        terminal = self.start([sys.executable, "-c", JOB, str(report_to), program("guess")],
                              pass_fds=(report_to,), preface=self.FILLED)
        os.close(report_to)
        pid = int(os.read(report, 32))
        first = "ugadai parol' ot 1 do 10"
        terminal.wait_cursor_line("parol'?")
        terminal.type(b"0\r", "parol'?")
        terminal.type(b"3", "parol'? 3")
        terminal.send(CTRL_Z)
        terminal.wait_for(lambda: process_state(pid) == "T", "the program stopped")
        terminal.wait_for(lambda: terminal.screen.margins is None, "the region given back")
        self.assertEqual(terminal.lines()[-2:], ["ugadai parol' ot 1 do 10", ""])
        os.kill(pid, signal.SIGCONT)
        terminal.wait_raw()
        terminal.wait_for(lambda: terminal.lines()[-2:] == ["parol'? 3", first],
                          "the last two rows written again")
        self.assertEqual(terminal.screen.margins, (0, 23))
        terminal.send(DEL + b"0\r")
        terminal.wait_lines(21, ["parol'? 0", "neugadal", "parol'?", "ugadai parol' ot 1 do 10"])
        terminal.send(CTRL_C)
        self.assert_restored(terminal, 130)
        self.assertIsNone(terminal.screen.margins)

    def test_counter_lines(self):
        # A line every five ticks. The exact ticks are the unit tests' concern; here a loaded
        # machine may notice a line a tick or two late, so only clearly short waits fail.
        terminal = self.start([program("counter")])
        started = time.monotonic()
        shown = []
        for n in range(5):
            terminal.wait_line(f"working... {n}")
            shown.append(time.monotonic())
        self.assertEqual(terminal.lines()[:6], [f"working... {n}" for n in range(5)] + [""])
        gaps = [b - a for a, b in zip(shown, shown[1:])]
        print(f"\ncounter: first line after {shown[0] - started:.3f} s, then every "
              f"{sum(gaps) / len(gaps):.3f} s", file=sys.stderr)
        self.assertGreater(shown[0] - started, 4 / 18.2065)
        self.assertGreater(shown[4] - shown[0], 18 / 18.2065)
        terminal.send(CTRL_C)
        self.assert_restored(terminal, 130)

    def test_ending(self):
        # Ctrl+C, SIGTERM and end of input at the first prompt, or in the middle of the count.
        first = {"greeting": "который час?", "guess": "parol'?", "counter": "working... 0"}
        for name, end, status in [c for c in ExitPaths.CASES if c[0] in
                                  ("Ctrl+C", "SIGTERM", "end of input")]:
            for program_name, ready in first.items():
                if program_name == "counter" and name == "end of input":
                    continue  # the count reads no keys
                with self.subTest(program_name, way=name):
                    terminal = self.start([program(program_name)], env=environment(LANG="C"))
                    terminal.wait_line(ready)
                    end(terminal)
                    self.assert_restored(terminal, status)
                    self.assertEqual(terminal.screen.cursor.x, 0)


class Pipes(unittest.TestCase):
    """Standard input or output not a terminal: plain lines, keys a line at a time."""

    def run_probe(self, keys, **options):
        return subprocess.run([PROBE, "echo"], input=keys, capture_output=True, timeout=TIMEOUT,
                              env=environment(), **options)

    def test_plain_lines(self):
        result = self.run_probe(b"12\r\n4\n0")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"number? 12\nvalue 12\nnumber? 4\nvalue 4\n"
                                        b"number? 0\nvalue 0\n")
        self.assertNotIn(b"\x1b", result.stdout)

    def test_cyrillic_plain_lines(self):
        # As on the terminal: the locale's Cyrillic charset, else UTF-8.
        for lang, encoding in [("C", "utf-8"), ("ru_RU.KOI8-R", "koi8_r")]:
            with self.subTest(LANG=lang):
                result = subprocess.run([PROBE, "cyrillic"], input=b"\n", capture_output=True,
                                        timeout=TIMEOUT, env=environment(LANG=lang))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout.decode(encoding),
                                 "который час\nчё не спишь?\n╔═╗\nexit? \n")

    def test_end_of_input(self):
        result = self.run_probe(b"7\n")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"number? 7\nvalue 7\nnumber? \nvalue 0\n")

    def test_ending_signal(self):
        process = subprocess.Popen([PROBE, "echo"], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, env=environment())
        self.assertEqual(process.stdout.read(8), b"number? ")
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(TIMEOUT), 143)
        process.stdin.close()
        process.stdout.close()

    @unittest.skipIf(pyte is None, "no python3 with pyte")
    def test_keys_from_the_terminal_lines_to_a_file(self):
        # The terminal stays in its own mode and echoes; the lines go to the file.
        master, slave = os.openpty()
        try:
            before = stty(slave)
            process = subprocess.Popen([PROBE, "echo"], stdin=slave, stdout=subprocess.PIPE,
                                       env=environment())
            self.assertEqual(process.stdout.read(8), b"number? ")
            self.assertFalse(raw_mode(slave))
            os.write(master, b"21\n0\n")
            self.assertEqual(process.stdout.read(), b"21\nvalue 21\nnumber? 0\nvalue 0\n")
            process.stdout.close()
            self.assertEqual(process.wait(TIMEOUT), 0)
            self.assertEqual(stty(slave), before)
        finally:
            os.close(master)
            os.close(slave)

    @unittest.skipIf(pyte is None, "no python3 with pyte")
    def test_keys_from_a_pipe_lines_to_the_terminal(self):
        master, slave = os.openpty()
        try:
            screen = pyte.Screen(80, 25)
            stream = pyte.ByteStream(screen)
            result = subprocess.run([PROBE, "echo"], input=b"12\x7f3\n0\n", stdout=slave,
                                    env=environment(), timeout=TIMEOUT)
            self.assertEqual(result.returncode, 0)
            stream.feed(read_all(master, slave))
            self.assertEqual([line.rstrip() for line in screen.display[:5]],
                             ["number? 13", "value 13", "number? 0", "value 0", ""])
        finally:
            os.close(master)
            os.close(slave)


# The quadrant symbols a picture is drawn with: which of a cell's four points (top left, top
# right, bottom left, bottom right: bits 1, 2, 4, 8) show its foreground colour.
QUADRANTS = {" ": 0, "▘": 1, "▝": 2, "▀": 3, "▖": 4, "▌": 5, "▞": 6, "▛": 7, "▗": 8, "▚": 9,
             "▐": 10, "▜": 11, "▄": 12, "▙": 13, "▟": 14, "█": 15}


def bright(colour):
    """Whether a pyte colour is the screen's white (colour 15), in 16, 256 or true colours (pyte
    names the bright 16 colours as the others: the test of the bytes tells them apart)."""
    if colour == "white":
        return True
    return len(colour) == 6 and all(int(colour[i:i + 2], 16) >= 0xE0 for i in (0, 2, 4))


def fit(columns, rows, pixels=(0, 0)):
    """The picture's cells on a terminal of COLUMNS x ROWS cells and PIXELS pixels (0, 0: not told),
    as the probe has them from the back end: (left, top, width, height), from 0."""
    left, top, width, height, _ = map(int, subprocess.run(
        [PROBE, "layout", str(columns), str(rows), *map(str, pixels)], capture_output=True,
        check=True, text=True).stdout.split())
    return left - 1, top - 1, width, height


def bright_points(png, width, height):
    """The picture at two by two points a cell: a point is bright when any pixel of it is."""
    points = set()
    for y in range(height):
        y0 = y * png.height // height
        y1 = max((y + 1) * png.height // height, y0 + 1)
        for x in range(width):
            x0 = x * png.width // width
            x1 = max((x + 1) * png.width // width, x0 + 1)
            if any(png.pixels[sy * png.width + sx] == 15
                   for sy in range(y0, y1) for sx in range(x0, x1)):
                points.add((x, y))
    return points


def near(colour, expected):
    return all(abs(a - b) <= 3 for a, b in zip(colour, expected))  # sixels give percentages


def kitty_images(output):
    """The kitty image commands in OUTPUT that are whole, in order: for an image sent and placed,
    a dict of its first chunk's keys, where it starts, the cell it is placed at (row, column, from
    1: where the cursor stood) and its RGB pixels; None for a deletion of every image."""
    images, pending, row, column = [], None, 1, 1
    for m in re.finditer(rb"\x1b\[(\d+);(\d+)H|\x1b_G([^;\x1b]*)(?:;([^\x1b]*))?\x1b\\", output):
        if m[1]:
            row, column = int(m[1]), int(m[2])
            continue
        keys = dict(key.split(b"=") for key in m[3].split(b",") if key)
        if pending is None:
            if keys.get(b"a") == b"d" and keys.get(b"d") in (b"A", b"a"):
                images.append(None)
            if keys.get(b"a") != b"T":
                continue
            pending = {"keys": keys, "start": m.start(), "cell": (row, column), "data": b""}
        pending["data"] += m[4] or b""
        if keys.get(b"m", b"0") == b"0":
            first = pending.pop("keys")
            raw = base64.b64decode(pending.pop("data"))
            if first.get(b"o") == b"z":
                raw = zlib.decompress(raw)
            width, height, step = int(first[b"s"]), int(first[b"v"]), int(first[b"f"]) // 8
            assert len(raw) == width * height * step, "the image's data is its size"
            pending.update(keys=first, width=width, height=height,
                           pixels=[tuple(raw[i:i + 3]) for i in range(0, len(raw), step)])
            images.append(pending)
            pending = None
    return images


def kitty_image(output, left=1, top=1, columns=None, rows=None):
    """The picture the kitty images of OUTPUT show since the last deletion, composed as a terminal
    does (an image with the id of one shown replaces it), once they cover the cells COLUMNS x
    ROWS from (TOP, LEFT): (where its first image starts, width, height, RGB pixels), or None.
    Each image must fill its cells pixel for pixel, at one size of cell for all."""
    images = kitty_images(output)
    if None in images:
        images = images[len(images) - images[::-1].index(None):]
    if not images:
        return None
    first = images[0]
    cell_width = first["width"] // int(first["keys"][b"c"])
    cell_height = first["height"] // int(first["keys"][b"r"])
    if columns is None:  # the cells the images cover
        columns = max(i["cell"][1] - left + int(i["keys"][b"c"]) for i in images)
        rows = max(i["cell"][0] - top + int(i["keys"][b"r"]) for i in images)
    width, height = columns * cell_width, rows * cell_height
    pixels = [None] * (width * height)
    for image in images:
        assert (image["width"], image["height"]) == (int(image["keys"][b"c"]) * cell_width,
                                                     int(image["keys"][b"r"]) * cell_height)
        x0 = (image["cell"][1] - left) * cell_width
        y0 = (image["cell"][0] - top) * cell_height
        for y in range(image["height"]):
            at = (y0 + y) * width + x0
            pixels[at:at + image["width"]] = image["pixels"][y * image["width"]:
                                                            (y + 1) * image["width"]]
    if None in pixels or len(pixels) != width * height:
        return None
    return first["start"], width, height, pixels


def sixel_image(output):
    """The first whole sixel image in OUTPUT, as kitty_image gives it, or None."""
    start = output.find(b"\x1bP")
    body_at = output.find(b"q", start) + 1
    end = output.find(b"\x1b\\", body_at)
    if start < 0 or end < 0:
        return None
    body = output[body_at:end].decode()
    size = re.match(r'"\d+;\d+;(\d+);(\d+)', body)
    width, height = int(size[1]), int(size[2])
    pixels = [(0, 0, 0)] * (width * height)
    colours, colour, x, band = {}, None, 0, 0
    for token in re.finditer(r'"[\d;]*|#(\d+)(?:;2;(\d+);(\d+);(\d+))?|!(\d+)(.)|([?-~])|\$|-',
                             body):
        text = token[0]
        if text.startswith("#"):
            colour = int(token[1])
            if token[2] is not None:
                colours[colour] = tuple(round(int(token[i]) * 255 / 100) for i in (2, 3, 4))
        elif text == "$":
            x = 0
        elif text == "-":
            x, band = 0, band + 6
        elif not text.startswith('"'):
            count, bits = (int(token[5]), ord(token[6]) - 63) if token[5] else (1, ord(text) - 63)
            for bit in range(6):
                if bits >> bit & 1 and band + bit < height:
                    for i in range(x, min(x + count, width)):
                        pixels[(band + bit) * width + i] = colours[colour]
            x += count
    return start, width, height, pixels


class Picture(PtyTest):
    """A graphics screen with no window: drawn in the terminal's alternate screen."""

    def face_png(self):
        path = os.path.join(self.tmp, "face.png")
        subprocess.run([program("headless"), "face", "--keys", "{enter}", "--screen", path],
                       check=True, env=environment(SIXTEEN_BACKEND=None))
        return Png(path)

    def setUp(self):
        super().setUp()
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def shown_points(self, screen, left, top, width, height):
        points = set()
        for row in range(height):
            line = screen.buffer[top + row]
            for column in range(width):
                char = line[left + column]
                mask = QUADRANTS.get(char.data)
                self.assertIsNotNone(mask, f"symbol {char.data!r} at {column},{row}")
                for bit, (dx, dy) in enumerate([(0, 0), (1, 0), (0, 1), (1, 1)]):
                    colour = char.fg if mask >> bit & 1 else char.bg
                    if bright(colour):
                        points.add((2 * column + dx, 2 * row + dy))
        return points

    def wait_picture(self, terminal, columns, rows, expected_png):
        """Waits until the terminal shows face's picture, fitted to its size, and the text line
        under it, and checks both."""
        left, top, width, height = fit(columns, rows)
        expected = bright_points(expected_png, 2 * width, 2 * height)
        text_row = top + height

        # The input cursor's cell, inverted while a key is awaited, is not in the PNG.
        def shown():
            return terminal.lines()[text_row].strip() == "exit?" and \
                len(self.shown_points(terminal.screen, left, top, width, height) ^ expected) \
                <= len(expected) // 50 + 16
        terminal.wait_for(shown, f"face's picture in {width}x{height} cells")
        self.assertTrue(terminal.screen.alternate)
        # The prompt stands under the picture's left edge, the cursor after it.
        self.assertEqual(terminal.lines()[text_row][left:], "exit?")
        self.assertEqual((terminal.screen.cursor.y, terminal.screen.cursor.x),
                         (text_row, left + 6))
        # Nothing outside the picture but the text line.
        for row, line in enumerate(terminal.lines()):
            if row != text_row:
                self.assertEqual(line[:left].strip() + line[left + width:].strip(), "", row)

    def test_face_in_the_colours_the_terminal_has(self):
        png = self.face_png()
        for term, colorterm, white in [("xterm-256color", "truecolor", b"8;2;255;255;255m"),
                                       ("tmux-256color", None, b"8;5;231m"),
                                       ("linux", None, b"\x1b[97m")]:
            with self.subTest(term):
                terminal = self.start([program("face")], columns=120, rows=40,
                                      env=environment(TERM=term, COLORTERM=colorterm),
                                      preface=b"$ face\n")
                self.wait_picture(terminal, 120, 40, png)
                self.assertIn(white, terminal.output)
                if term == "linux":  # whose bright backgrounds are dark: bright is in front
                    self.assertIsNone(re.search(rb"\x1b\[10[0-7]m", terminal.output))
                terminal.type(b"12\x7f", " " * 8 + "exit? 1")
                terminal.send(b"\r")
                self.assert_restored(terminal, 0)
                self.assertEqual(terminal.lines()[:2], ["$ face", ""])

    def test_resize_fits_the_picture_again(self):
        png = self.face_png()
        terminal = self.start([program("face")], columns=120, rows=40)
        self.wait_picture(terminal, 120, 40, png)
        for columns, rows in [(60, 40), (90, 25)]:
            terminal.resize(rows, columns)
            self.wait_picture(terminal, columns, rows, png)
        terminal.send(b"\r")
        self.assert_restored(terminal, 0)

    def test_exit_paths_leave_the_picture(self):
        for name, end, status in ExitPaths.CASES + [
                ("SIGSEGV", lambda t: t.process.send_signal(signal.SIGSEGV), -signal.SIGSEGV)]:
            with self.subTest(name):
                terminal = self.start([program("face")], preface=b"$ face\n")
                terminal.wait_picture_prompt()
                end(terminal)
                self.assertIn(terminal.wait_exit(), (status, 1) if name == "SIGSEGV" else (status,))
                self.assertEqual(stty(terminal.slave), terminal.before)
                self.assertFalse(terminal.screen.alternate)
                if name != "SIGSEGV":  # a sanitizer's report may have scrolled it away
                    self.assertEqual(terminal.lines()[0], "$ face")

    def assert_image(self, decoded, png, size, cursor_x):
        """DECODED shows PNG's picture at SIZE, with nothing blended: only the input cursor's cell
        (8x16 pixels of the top row from CURSOR_X) differs."""
        _, *shown, pixels = decoded
        self.assertEqual(shown, list(size))
        width, height = size
        white, black = png.palette[15], png.palette[0]
        bright = bright_points(png, width, height)
        wrong = [(x * 640 // width, y * 480 // height)
                 for y in range(height) for x in range(width)
                 if not near(pixels[y * width + x], white if (x, y) in bright else black)]
        self.assertTrue(all(cursor_x <= x < cursor_x + 8 and y < 16 for x, y in wrong), wrong[:5])

    def test_stack_overflow_on_the_rendering_thread(self):
        # The fault is the rendering thread's own and its stack is spent: the handler runs on the
        # thread's signal stack, restores the terminal, and the fault ends the program. The
        # sanitizer's handler and signal stacks are off, so that the thread has only its own and the
        # default action follows.
        terminal = self.start([PROBE, "overflow"], preface=b"$ probe\n", env=environment(
            ASAN_OPTIONS="detect_leaks=0:handle_segv=0:use_sigaltstack=0"))
        self.assertEqual(terminal.wait_exit(), -signal.SIGSEGV, terminal.text())
        self.assertEqual(stty(terminal.slave), terminal.before)
        self.assertFalse(terminal.screen.alternate, "the alternate screen is still up")
        self.assertFalse(terminal.screen.cursor.hidden, "the cursor is hidden")
        self.assertEqual(terminal.lines()[0], "$ probe")

    def test_pixel_graphics(self):
        # Where the terminal has them and tells its cell size (8x20 pixels here): an image
        # filling the picture's cells, in the screen's own colours with nothing blended: each
        # pixel repeated where the image is the larger (sixels, 120x36 cells), every line kept
        # where it is the smaller (kitty, 40x12 cells, in tiles). Every way out still leaves the
        # alternate screen.
        png = self.face_png()
        for term, columns, rows, (width, height), placed in [
                ("mlterm", 120, 40, (960, 720), b"\x1b[2;1H"),
                ("xterm-kitty", 40, 13, (320, 240), b"\x1b[1;1H")]:
            with self.subTest(term):
                pixels = (8 * columns, 20 * rows)
                left, top, cells_across, cells_down = fit(columns, rows, pixels)

                def decode(output):
                    if term != "xterm-kitty":
                        return sixel_image(output)
                    return kitty_image(output, left + 1, top + 1, cells_across, cells_down)
                terminal = self.start([program("face")], columns=columns, rows=rows,
                                      pixels=pixels, env=environment(TERM=term))
                terminal.wait_for(lambda: decode(terminal.output) is not None, "an image")
                decoded = decode(terminal.output)
                self.assertTrue(terminal.output[:decoded[0]].endswith(placed),
                                "placed at the top left")
                self.assert_image(decoded, png, (width, height), 48)
                terminal.send(b"\r")
                self.assert_restored(terminal, 0)

    def test_kitty_sends_what_changed(self):
        # A key typed changes the top left of the picture: only the tile that shows it is sent
        # again, as an image that replaces its tile's; composed with the rest, the picture is the
        # headless one with the key typed.
        shown = self.face_png()
        typed_path = os.path.join(self.tmp, "typed.png")
        subprocess.run([program("headless"), "face", "--keys", "7{enter}", "--screen", typed_path],
                       check=True, env=environment(SIXTEEN_BACKEND=None))
        typed = Png(typed_path)
        pixels = (8 * 40, 20 * 13)
        left, top, columns, rows = fit(40, 13, pixels)
        terminal = self.start([program("face")], columns=40, rows=13, pixels=pixels,
                              env=environment(TERM="xterm-kitty"))

        def decode():
            return kitty_image(terminal.output, left + 1, top + 1, columns, rows)
        terminal.wait_for(lambda: decode() is not None and terminal.cursor_line() == "exit?",
                          "the picture")
        before = kitty_images(terminal.output)
        self.assertGreater(len(before), 2, "the picture in tiles")
        self.assert_image(decode(), shown, (320, 240), 48)
        terminal.send(b"7")
        terminal.wait_for(lambda: len(kitty_images(terminal.output)) > len(before), "the key's tile")
        terminal.wait_cursor_line("exit? 7")
        after = kitty_images(terminal.output)[len(before):]
        self.assertNotIn(None, after, "nothing deleted")
        tiles = {image["keys"][b"i"] for image in before if image}
        self.assertEqual([image["keys"][b"i"] for image in after], [b"1"])
        self.assertIn(b"1", tiles)
        self.assertLess(after[0]["width"], 320)
        self.assert_image(decode(), typed, (320, 240), 56)
        terminal.send(b"\r")
        self.assert_restored(terminal, 0)

    def test_suspend_and_continue(self):
        # Ctrl+Z shows the main screen with the terminal restored; on continuing, the picture
        # and its text line come back and editing goes on.
        png = self.face_png()
        report, report_to = os.pipe()
        self.addCleanup(os.close, report)
        terminal = self.start([sys.executable, "-c", JOB, str(report_to), program("face")],
                              columns=120, rows=40, pass_fds=(report_to,), preface=b"$ face\n")
        os.close(report_to)
        pid = int(os.read(report, 32))
        self.wait_picture(terminal, 120, 40, png)
        terminal.send(CTRL_Z)
        terminal.wait_for(lambda: process_state(pid) == "T", "the program stopped")
        # Stopped, it has written all it writes on the way: the main screen as it was.
        terminal.wait_for(lambda: not terminal.screen.alternate, "the main screen")
        self.assertEqual(terminal.lines()[0], "$ face")
        self.assertEqual(stty(terminal.slave), terminal.before)
        os.kill(pid, signal.SIGCONT)
        terminal.wait_raw()
        self.wait_picture(terminal, 120, 40, png)
        terminal.type(b"5", " " * 8 + "exit? 5")
        terminal.send(b"\r")
        self.assert_restored(terminal, 0)

    def test_counter_lines_under_the_picture(self):
        terminal = self.start([program("bars")], columns=80, rows=30)
        terminal.wait_for(lambda: terminal.screen.alternate and " 1 /10" in terminal.text(),
                          "bars' first counter line")
        left, top, width, height = fit(80, 30)
        self.assertEqual(terminal.lines()[top + height][left:], " 1 /10")
        terminal.send(CTRL_C)
        self.assert_restored(terminal, 130)

    def test_no_picture_on_a_terminal_too_small_or_dumb(self):
        # A notice and the program runs on without a picture; its lines go to the terminal.
        for term, columns, rows, notice in [
                ("xterm", 19, 24, "too small for a picture (19x24 cells"),
                ("xterm", 80, 9, "too small for a picture (80x9 cells"),
                ("dumb", 80, 25, "the terminal is dumb"),
                (None, 80, 25, "TERM is not set")]:
            with self.subTest(term=term, columns=columns, rows=rows):
                terminal = self.start([program("face")], columns=columns, rows=rows,
                                      env=environment(TERM=term))
                said = lambda: terminal.output.decode(errors="replace")  # noqa: E731
                terminal.wait_for(lambda: notice in said(), repr(notice))
                self.assertIn("the picture is not shown", said())
                terminal.send(b"\r")
                self.assert_restored(terminal, 0)
                self.assertNotIn(b"\x1b[?1049h", terminal.output)


if __name__ == "__main__":
    unittest.main()
