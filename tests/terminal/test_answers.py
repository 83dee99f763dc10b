"""End-to-end tests of what the terminal is asked at a picture's start, what the user forces
instead, and the text of a graphics screen that is not shown.

python3 test_answers.py BIN-DIR [unittest options]

The far end of the pseudo-terminal answers the queries as a sixel terminal, a kitty terminal or
not at all, and the bytes of the picture that follows are checked. Uses test_terminal.py's
harness.
"""

import fcntl
import os
import shutil
import struct
import termios
import subprocess
import sys
import tempfile
import threading
import time
import unittest

try:
    import pyte  # noqa: F401
except ImportError:
    # As test_terminal.py does: Debian's python3 has python3-pyte, the one on PATH may not.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3") \
            and subprocess.run(["/usr/bin/python3", "-c", "import pyte"],
                               stderr=subprocess.DEVNULL).returncode == 0:
        os.execv("/usr/bin/python3", ["/usr/bin/python3", os.path.abspath(__file__)] + sys.argv[1:])

import test_terminal as tt  # noqa: E402
import pty_harness  # noqa: E402  (on the path test_terminal sets)
from test_terminal import (PtyTest, environment, fit, kitty_image, program,  # noqa: E402
                           sixel_image)

KITTY_QUERY = b"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
ATTRIBUTES_QUERY = b"\x1b[c"

SIXEL_TERMINAL = {b"\x1b[c": b"\x1b[?63;1;2;4;6;9;15;22c", b"\x1b[16t": b"\x1b[6;20;10t"}
KITTY_TERMINAL = {KITTY_QUERY: b"\x1b_Gi=31;OK\x1b\\", b"\x1b[c": b"\x1b[?62;22c",
                  b"\x1b[16t": b"\x1b[6;20;10t"}
# Tells only the window's size in pixels: 10x20 cells on 80x25.
WINDOW_ONLY = {b"\x1b[c": b"\x1b[?63;4c", b"\x1b[14t": b"\x1b[4;500;800t"}
SILENT = {}


class AnswersQueries:
    """A terminal that answers each query in ANSWERS once it has seen it, in the order asked.
    BEFORE is typed just before the answers, AFTER just after them; DELAY holds the answers back
    (seconds). AT_END is sent once the program has left its picture, as a slow answer would come
    while it ends. The answers come from a thread of their own, woken by each read of the
    output."""

    def __init__(self, argv, answers, before=b"", after=b"", delay=0, at_end=b"", **options):
        self.answers, self.before_keys, self.after_keys, self.delay = answers, before, after, delay
        self.at_end = at_end
        self.asked_at = None
        super().__init__(argv, **options)
        self.answerer = threading.Thread(target=self.answer, daemon=True)
        self.answerer.start()

    def answer(self):
        while not self.stopped and (self.answers is not None or self.at_end):
            with self.arrived:
                self.arrived.wait(0.02)
            output = self.output
            if self.asked_at is None and ATTRIBUTES_QUERY in output:
                self.asked_at = time.monotonic()
            if self.answers is not None and self.asked_at is not None \
                    and time.monotonic() >= self.asked_at + self.delay:
                asked = sorted((output.find(q), q) for q in self.answers if q in output)
                self.send(self.before_keys + b"".join(self.answers[q] for _, q in asked) +
                          self.after_keys)
                self.answers = None
            if self.answers is None and self.at_end and b"\x1b[?1049l" in output:
                self.send(self.at_end)
                self.at_end = b""

    def close(self):
        self.stopped = True
        self.answerer.join()
        super().close()


class Answering(AnswersQueries, tt.Terminal):
    """On a pyte screen."""


class AnsweringPty(AnswersQueries, pty_harness.Pty):
    """Without a screen, for terminals too large to show."""


class Answers(PtyTest):
    """The picture's format follows the terminal's answers, whatever TERM says."""

    def setUp(self):
        super().setUp()
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def face(self, answers, term="xterm", columns=80, rows=25, **options):
        env = options.pop("env", {})
        terminal = Answering([program("face")], answers, columns=columns, rows=rows,
                             env=environment(TERM=term, **env), **options)
        self.addCleanup(terminal.close)
        return terminal

    def wait_symbols(self, terminal):
        terminal.wait_for(lambda: terminal.screen.alternate and "▀" in terminal.text() + "▄"
                          and terminal.cursor_line().strip() == "exit?", "the picture in symbols")
        self.assertNotIn(b"\x1bP", terminal.output)
        self.assertNotIn(b"a=T", terminal.output)

    def end(self, terminal):
        terminal.send(b"\r")
        self.assert_restored(terminal, 0)

    def test_the_format_the_terminal_answers(self):
        # 80x25 cells of 10x20 pixels, as the answers tell: the pixel formats fill the picture's
        # cells pixel for pixel.
        left, top, width, height = fit(80, 25, (800, 500))
        for name, answers, decode in [
                ("sixels", SIXEL_TERMINAL, sixel_image),
                ("kitty", KITTY_TERMINAL,
                 lambda out: kitty_image(out, left + 1, top + 1, width, height)),
                ("window size only", WINDOW_ONLY, sixel_image)]:
            with self.subTest(name):
                terminal = self.face(answers)
                terminal.wait_for(lambda: decode(terminal.output) is not None, "an image")
                _, shown_width, shown_height, _ = decode(terminal.output)
                self.assertEqual((shown_width, shown_height), (width * 10, height * 20))
                self.end(terminal)

    def test_no_answer_is_symbols_after_a_short_wait(self):
        terminal = self.face(SILENT)
        started = time.monotonic()
        self.wait_symbols(terminal)
        print(f"\nno answer: the picture after {time.monotonic() - started:.3f} s",
              file=sys.stderr)
        self.assertIn(ATTRIBUTES_QUERY, terminal.output)
        self.end(terminal)

    def test_keys_typed_meanwhile_are_kept_in_order(self):
        # Keys before and after the answers, and answers so late that they come as keys.
        for name, options, typed in [
                ("around the answers", dict(before=b"1", after=b"2"), "exit? 12"),
                ("late answers", dict(delay=1.0), "exit? 3")]:
            with self.subTest(name):
                terminal = self.face(KITTY_TERMINAL, **options)
                if name == "late answers":
                    self.wait_symbols(terminal)
                    terminal.wait_for(lambda: terminal.answers is None, "the late answers")
                    terminal.send(b"3")
                terminal.wait_for(lambda: terminal.cursor_line().strip() == typed, repr(typed))
                self.end(terminal)

    def test_forced_format_and_colours(self):
        for name, answers, env, term, check in [
                ("symbols on a sixel terminal", SIXEL_TERMINAL, dict(SIXTEEN_PICTURE="symbols"),
                 "xterm", lambda out: "▀".encode() in out and b"\x1bP" not in out),
                ("sixels unasked", SILENT, dict(SIXTEEN_PICTURE="sixel"), "xterm",
                 lambda out: sixel_image(out) is not None),
                ("kitty unasked", SILENT, dict(SIXTEEN_PICTURE="kitty"), "xterm",
                 lambda out: b"a=T" in out),
                ("16 colours", SILENT, dict(SIXTEEN_COLOURS="16"), "xterm-256color",
                 lambda out: b"\x1b[97m" in out and b"8;5;" not in out),
                ("true colour", SILENT, dict(SIXTEEN_COLOURS="true"), "xterm",
                 lambda out: b"8;2;255;255;255m" in out)]:
            with self.subTest(name):
                terminal = self.face(answers, term=term, env=env)
                terminal.wait_for(lambda: terminal.screen.alternate and
                                  terminal.cursor_line().strip() == "exit?", "the picture")
                terminal.wait_for(lambda: check(terminal.output), name)
                self.end(terminal)

    def test_sizes_no_terminal_has_are_not_told(self):
        # A cell of 999999 pixels, on 3000x3000 cells or told by the size itself: the picture in
        # symbols, as on a terminal that tells no pixels.
        sixels = {ATTRIBUTES_QUERY: b"\x1b[?62;4c"}
        for name, rows, columns, pixels, answers in [
                ("answered", 3000, 3000, (0, 0),
                 {**sixels, b"\x1b[16t": b"\x1b[6;999999;999999t"}),
                ("the window answered", 3000, 3000, (0, 0),
                 {**sixels, b"\x1b[14t": b"\x1b[4;2999999;2999999t"}),
                ("the terminal's size", 25, 80, (65535, 65535), sixels)]:
            with self.subTest(name):
                terminal = AnsweringPty([program("face")], answers, rows=rows, columns=columns,
                                        pixels=pixels, env=environment(TERM="xterm"),
                                        timeout=tt.TIMEOUT)
                self.addCleanup(terminal.close)
                terminal.wait_for(lambda: "▀".encode() in terminal.output
                                  or b"\x1bP" in terminal.output, "the picture")
                terminal.send(b"\r")
                self.assertEqual(terminal.wait_exit(), 0)
                self.assertNotIn(b"\x1bP", terminal.output)

    def test_unknown_values(self):
        for variable, value, said in [
                ("SIXTEEN_PICTURE", "png", "face: SIXTEEN_PICTURE must be auto, symbols, sixel or "
                                           "kitty\n"),
                ("SIXTEEN_COLOURS", "8", "face: SIXTEEN_COLOURS must be auto, 16, 256 or true\n")]:
            with self.subTest(variable):
                done = subprocess.run([program("face")], env=environment(**{variable: value}),
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                      timeout=tt.TIMEOUT)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (2, "", said))

KITTY_OK = b"\x1b_Gi=31;OK\x1b\\"
ATTRIBUTES = b"\x1b[?62;4c"
# The Ctrl, Shift and Alt forms of keys whose sequences start as an answer's might.
LOOK_ALIKE_KEYS = [b"\x1b[6;5~", b"\x1b[4~", b"\x1b[6;2~", b"\x1b_", b"\x1b[1;5D"]


def pending_input(fd):
    """How many bytes the terminal holds, typed and unread, for whoever reads it next."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


class OwedAnswers(PtyTest):
    """Answers that come after the wait, in pieces or not at all, are never typed, and none is
    left for the shell."""

    def face(self, answers, **options):
        terminal = Answering([program("face")], answers, env=environment(TERM="xterm"), **options)
        self.addCleanup(terminal.close)
        return terminal

    @staticmethod
    def type(terminal, keys, line):
        """Types KEYS and waits until the text line under the picture is LINE."""
        terminal.send(keys)
        terminal.wait_for(lambda: terminal.cursor_line().strip() == line, repr(line))

    def test_late_answers_are_never_typed(self):
        # (name, the answers in the wait, pieces sent once the picture is up: (seconds before,
        # bytes)); then the user types 2.
        attributes_only = {ATTRIBUTES_QUERY: ATTRIBUTES}
        for name, answers, pieces in [
                ("kitty's after the attributes", attributes_only, [(0.3, KITTY_OK)]),
                ("the attributes in two pieces", SILENT, [(0, b"\x1b[?62;"), (1.0, b"4c")]),
                ("a kitty reply that never ends", attributes_only, [(0, b"\x1b_Gi=31;O")]),
                ("kitty's cut before its last byte", attributes_only,
                 [(0, KITTY_OK[:-1]), (0.3, KITTY_OK[-1:])]),
                ("every answer, each in pieces", SILENT,
                 [(0, b"\x1b_Gi=31;"), (0.2, b"OK\x1b\\\x1b[6;2"), (0.2, b"0;10t\x1b[?6"),
                  (0.2, b"2c")])]:
            with self.subTest(name):
                terminal = self.face(answers)
                terminal.wait_picture_prompt()
                for seconds, piece in pieces:
                    time.sleep(seconds)
                    terminal.send(piece)
                time.sleep(0.2)
                self.type(terminal, b"2", "exit? 2")
                terminal.send(b"\r")
                self.assert_restored(terminal, 0)

    def test_keys_on_a_picture_stay_keys(self):
        # While answers are owed (none came, or kitty's did not): a lone Esc clears the line, and
        # keys whose sequences look like the start of an answer type nothing and eat nothing.
        for name, answers in [("nothing answered", SILENT), ("no kitty answer", SIXEL_TERMINAL)]:
            with self.subTest(name):
                terminal = self.face(answers)
                terminal.wait_picture_prompt()
                self.type(terminal, b"12", "exit? 12")
                self.type(terminal, tt.ESC, "exit?")
                self.type(terminal, b"3", "exit? 3")
                for keys in tt.IGNORED_KEYS + LOOK_ALIKE_KEYS:
                    self.type(terminal, keys + b"9", "exit? 39")
                    self.type(terminal, tt.DEL, "exit? 3")
                terminal.send(b"\r")
                self.assert_restored(terminal, 0)

    def test_answers_owed_at_the_end_are_not_left_for_the_shell(self):
        # The program ends before the answers come, or before the rest of one: they are
        # awaited a short while and taken, not left for the shell. (name, the answers in the
        # wait, typed with them, sent before Enter, sent as the program ends)
        for name, answers, after, before_enter, at_end in [
                ("no answer before the end", SILENT, b"", b"",
                 KITTY_OK + b"\x1b[6;20;10t" + ATTRIBUTES),
                ("kitty's after the attributes", {ATTRIBUTES_QUERY: ATTRIBUTES}, b"\r", b"",
                 KITTY_OK),
                ("the rest of the attributes", SILENT, b"", b"\x1b[?62;", b"4c")]:
            with self.subTest(name):
                terminal = self.face(answers, after=after, at_end=at_end)
                if after != b"\r":
                    terminal.wait_picture_prompt()
                    terminal.send(before_enter)
                    time.sleep(0.2)
                    terminal.send(b"\r")
                self.assert_restored(terminal, 0)
                self.assertEqual(terminal.at_end, b"", "the answers were not sent")
                self.assertEqual(pending_input(terminal.slave), 0)


class UnshownText(PtyTest):
    """A graphics screen that is not shown: its prompts, echo and lines are plain lines."""

    def test_on_a_pipe(self):
        # An echo erased after it went out: the line again as it ends.
        for keys, lines in [(b"5\n\n", b"start? 5\nexit? \n"),
                            (b"12\x7f5\n\n", b"start? 12\nstart? 15\nexit? \n")]:
            with self.subTest(keys=keys):
                done = subprocess.run([program("slider")], input=keys, capture_output=True,
                                      env=environment(SIXTEEN_BACKEND=None, DISPLAY=None,
                                                      WAYLAND_DISPLAY=None), timeout=tt.TIMEOUT)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, lines)

    def test_on_a_terminal_with_no_picture(self):
        # Too small, or no TERM: the prompt waits on the terminal's line, the echo mended as it
        # is erased; bars' counter lines scroll as a text program's.
        for term, columns, rows in [("xterm", 19, 24), (None, 80, 25)]:
            with self.subTest(term=term, columns=columns):
                terminal = self.start([program("slider")], columns=columns, rows=rows,
                                      env=environment(TERM=term))
                terminal.wait_for(lambda: terminal.cursor_line() == "start?", "the prompt")
                terminal.type(b"12\x7f", "start? 1")
                terminal.type(b"\x1b", "start?")
                terminal.type(b"5", "start? 5")
                terminal.send(b"\r")
                terminal.wait_for(lambda: terminal.cursor_line() == "exit?", "exit?")
                terminal.send(b"\r")
                self.assert_restored(terminal, 0)
                self.assertNotIn(b"\x1b[?1049h", terminal.output)
        # Ended at the prompt: the shell's next line starts at the left.
        terminal = self.start([program("slider")], env=environment(TERM=None))
        terminal.wait_for(lambda: terminal.cursor_line() == "start?", "the prompt")
        terminal.type(b"12", "start? 12")
        terminal.send(tt.CTRL_C)
        self.assert_restored(terminal, 130)
        self.assertEqual(terminal.screen.cursor.x, 0)
        terminal = self.start([program("bars")], env=environment(TERM=None))
        terminal.wait_line(" 1 /10")
        terminal.send(tt.CTRL_C)
        self.assert_restored(terminal, 130)


if __name__ == "__main__":
    unittest.main()
