"""End-to-end tests of the headless tool:
python3 test_headless.py PATH-TO-headless [PATH-TO-headless_failing_new]"""

import os
import pty
import re
import resource
import select
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_reader import Png  # noqa: E402
from programs_list import names as listed_names  # noqa: E402

if len(sys.argv) < 2:
    sys.exit("usage: test_headless.py PATH-TO-headless [unittest options]")
HEADLESS = os.path.abspath(sys.argv.pop(1))
FAILING_NEW = (os.path.abspath(sys.argv.pop(1))
               if len(sys.argv) > 1 and os.path.isfile(sys.argv[1]) else None)
TIMEOUT = 60

FACE_CALLS = [
    "set_screen_mode 12",
    "draw_circle 319 239 150 15",
    "draw_circle 319 269 30 15",
    "draw_circle 269 209 20 15",
    "draw_circle 369 209 20 15",
    "draw_line 269 179 239 209 15",
    "draw_line 369 179 399 209 15",
    "draw_box 259 319 379 349 15",
    'input_number "exit" = 0',
    "end_program",
]


def face_trace(tick=0, typed="0"):
    lines = [f"{tick} {call}" for call in FACE_CALLS]
    lines[8] = f'{tick} input_number "exit" = {typed}'
    return "".join(line + "\n" for line in lines)


def face_text(first_row="exit?"):
    return first_row + "\n" + "\n" * 29  # mode 12 has 30 text rows


class ToolTest(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.dir = directory.name

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_tool(self, *args, preexec_fn=None, stdout=subprocess.PIPE, env=None, text=True,
                 tool=HEADLESS):
        done = subprocess.run([tool, *args], cwd=self.dir, stdout=stdout, stderr=subprocess.PIPE,
                              text=text, timeout=TIMEOUT, preexec_fn=preexec_fn, env=env)
        self.assert_no_partial_files(args)
        return done

    def assert_no_partial_files(self, args=()):
        leftovers = [os.path.join(top, name) for top, _, names in os.walk(self.dir)
                     for name in names if name.endswith(".part")]
        self.assertEqual(leftovers, [], f"partial files after {args}")

    def read(self, name):
        with open(self.path(name), encoding="utf-8") as file:
            return file.read()


class FaceTest(ToolTest):
    def test_trace_text_and_status(self):
        done = self.run_tool("face", "--keys", "{enter}", "--trace", "t", "--text", "x")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.read("t"), face_trace())
        self.assertEqual(self.read("x"), face_text())

    def test_picture(self):
        done = self.run_tool("face", "--keys", "{enter}", "--screen", "face.png")
        self.assertEqual(done.returncode, 0, done.stderr)
        png = Png(self.path("face.png"))
        self.assertEqual((png.width, png.height), (640, 480))
        self.assertGreaterEqual(len(png.palette), 16)
        self.assertEqual(png.palette[0], (0, 0, 0))
        self.assertEqual(png.palette[7], (170, 170, 170))
        self.assertEqual(png.palette[14], (255, 255, 85))
        self.assertEqual(png.palette[15], (255, 255, 255))
        self.assertEqual(set(png.pixels), {0, 15})

        white = {
            "head": [(319, 89), (319, 389), (169, 239), (469, 239)],
            "nose": [(319, 239), (319, 299), (289, 269), (349, 269)],
            "left eye": [(249, 209), (289, 209), (269, 189), (269, 229)],
            "right eye": [(349, 209), (389, 209), (369, 189), (369, 229)],
            "left brow": [(269 - i, 179 + i) for i in range(31)],
            "right brow": [(369 + i, 179 + i) for i in range(31)],
            "mouth": [(259, 319), (379, 319), (259, 349), (379, 349), (319, 319), (319, 349),
                      (259, 334), (379, 334)],
        }
        black = {
            "outside the head": [(319, 88), (319, 390), (168, 239), (470, 239), (639, 479)],
            "inside the figures": [(319, 269), (269, 209), (369, 209), (319, 240), (248, 209)],
            "inside the mouth": [(x, y) for x in (260, 319, 378) for y in (320, 334, 348)],
            "beside the brows": [(268, 179), (270, 179), (238, 209), (400, 209)],
        }
        for colour, table in ((15, white), (0, black)):
            for figure, points in table.items():
                with self.subTest(figure=figure):
                    self.assertEqual([p for p in points if png[p] != colour], [])

        # Below the prompt's text row the picture is its own mirror image about column 319.
        asymmetric = [(x, y) for y in range(16, 480) for x in range(639)
                      if png[x, y] != png[638 - x, y]]
        self.assertEqual(asymmetric, [])
        self.assertEqual([y for y in range(480) if png[639, y]], [])
        prompt = [png[x, y] for y in range(16) for x in range(48)]
        self.assertIn(15, prompt)
        self.assertEqual([png[x, y] for y in range(16) for x in range(48, 640)], [0] * 592 * 16)

    def test_shots_show_the_screen_before_each_call(self):
        done = self.run_tool("face", "--keys", "{enter}", "--screen", "end.png",
                             *[arg for k in (1, 2, 8, 9, 10) for arg in
                               ("--shot-before", str(k), f"{k}.png")])
        self.assertEqual(done.returncode, 0, done.stderr)
        shots = {k: Png(self.path(f"{k}.png")) for k in (1, 2, 8, 9, 10)}
        end = Png(self.path("end.png"))
        # The blank start-up text screen, drawn in its 8x16 cells.
        self.assertEqual((shots[1].width, shots[1].height), (640, 400))
        self.assertEqual(set(shots[1].pixels), {0})
        self.assertEqual((shots[2].width, shots[2].height), (640, 480))
        self.assertEqual(set(shots[2].pixels), {0})
        # Before the mouth: head and brows drawn, no box.
        self.assertEqual((shots[8][319, 89], shots[8][239, 209], shots[8][259, 319]), (15, 15, 0))
        # Before the prompt: the mouth is there, the text row is still black.
        self.assertEqual(shots[9][259, 319], 15)
        self.assertEqual(set(shots[9].pixels[:640 * 16]), {0})
        self.assertEqual(shots[10].pixels, end.pixels)

    def test_shot_after_the_last_call_is_an_error(self):
        done = self.run_tool("face", "--keys", "{enter}", "--shot-before", "11", "late.png")
        self.assertEqual(done.returncode, 2)
        self.assertIn("--shot-before 11", done.stderr)
        self.assertIn("10 service calls", done.stderr)
        self.assertFalse(os.path.exists(self.path("late.png")))

    def test_keys(self):
        for keys, value, row in [
            ("7{enter}", "7", "exit? 7"),
            ("12{backspace}3{enter}", "13", "exit? 13"),
            ("45{left}{enter}", "4", "exit? 4"),
            ("99{esc}-5{enter}", "-5", "exit? -5"),
            ("{{{enter}", "0", "exit? {"),
            # Key names in any case.
            ("7{ENTER}", "7", "exit? 7"),
            ("12{BackSpace}3{Enter}", "13", "exit? 13"),
            ("45{LEFT}{enter}", "4", "exit? 4"),
            ("99{Esc}-5{enter}", "-5", "exit? -5"),
        ]:
            with self.subTest(keys=keys):
                done = self.run_tool("face", "--keys", keys, "--trace", "t", "--text", "x")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.read("t"), face_trace(typed=value))
                self.assertEqual(self.read("x"), face_text(row))

    def test_end_of_input_is_a_last_enter(self):
        for keys, value, row in [(None, "0", "exit?"), ("42", "42", "exit? 42")]:
            with self.subTest(keys=keys):
                args = ["face", "--trace", "t", "--text", "x"]
                if keys is not None:
                    args += ["--keys", keys]
                done = self.run_tool(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.read("t"), face_trace(typed=value))
                self.assertEqual(self.read("x"), face_text(row))

    def test_start_tick(self):
        for tick in (1000, 1573040):
            with self.subTest(tick=tick):
                done = self.run_tool("face", "--keys", "{enter}", "--start-tick", str(tick),
                                     "--trace", "t")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.read("t"), face_trace(tick=tick))


class ErrorTest(ToolTest):
    def test_command_line_errors(self):
        for args, named in [
            ([], "no program"),
            (["nosuch"], "nosuch"),
            (["face", "fan"], "fan"),
            (["face", "--bogus"], "--bogus"),
            (["face", "--start-tick", "x"], "--start-tick: x"),
            (["face", "--start-tick", "-1"], "--start-tick: -1"),
            (["face", "--start-tick", "12abc"], "--start-tick: 12abc"),
            (["face", "--start-tick", "1573041"], "--start-tick: 1573041"),
            (["face", "--shot-before", "0", "a.png"], "--shot-before: 0"),
            (["face", "--shot-before", "2"], "--shot-before needs"),
            (["face", "--keys", "{nope}"], "{nope}"),
            (["face", "--keys", "{Entr}"], "{enter} {esc} {backspace} {left}"),
            (["face", "--keys", "a\tb"], "code 9"),
            (["face", "--keys"], "--keys needs a value"),
            (["face", "--start-tick"], "--start-tick needs a value"),
            (["face", "--text"], "--text needs a value"),
            (["face", "--screen", ""], "--screen needs a file name"),
            (["face", "--text", ""], "--text needs a file name"),
            (["face", "--shot-before", "2", ""], "--shot-before 2 needs a file name"),
            (["face", "--trace", "u"], "--trace is given twice"),
            (["face", "--keys", "1", "--keys", "2"], "--keys is given twice"),
            (["face", "--start-tick", "1", "--start-tick", "1"], "--start-tick is given twice"),
            (["face", "--screen", "a.png", "--screen", "b.png"], "--screen is given twice"),
            (["face", "--text", "a", "--text", "b"], "--text is given twice"),
            # A missing value is never the next option taken for it.
            (["face", "--keys", "--text", "x"], "--keys needs a value"),
            (["face", "--start-tick", "--keys=1"], "--start-tick needs a value"),
            (["face", "--screen", "--help"], "--screen needs a value"),
            (["face", "--shot-before", "2", "--text", "x"],
             "--shot-before needs a call number and a file"),
            (["face", "--shot-before=2", "--record-pixels"],
             "--shot-before needs a call number and a file"),
            # --option=value as --option value, with its errors.
            (["face", "--text="], "--text needs a file name"),
            (["face", "--start-tick=x"], "--start-tick: x"),
            (["face", "--keys=1", "--keys", "2"], "--keys is given twice"),
            (["face", "--trace=u"], "--trace is given twice"),
            (["face", "--record-pixels=yes"], "--record-pixels takes no value"),
            (["face", "--help=1"], "--help takes no value"),
            (["face", "--bogus=1"], "unknown option --bogus=1"),
            # Two outputs into standard output, as two into one file.
            (["face", "--text", "-", "--screen", "-"], "--screen - and --text - would overwrite"),
            (["face", "--shot-before", "2", "-", "--shot-before", "3", "-"], "would overwrite"),
        ]:
            with self.subTest(args=args):
                # The trace comes first, so a run that went ahead would leave it behind.
                args = args[:1] + ["--trace", "t"] + args[1:] if args else ["--trace", "t"]
                done = self.run_tool(*args)
                self.assertEqual(done.returncode, 2)
                self.assertIn(named, done.stderr)
                self.assertFalse(os.path.exists(self.path("t")))

    def test_empty_trace_name(self):
        done = self.run_tool("face", "--keys", "{enter}", "--trace", "")
        self.assertEqual(done.returncode, 2)
        self.assertIn("--trace needs a file name", done.stderr)

    def test_messages_show_no_control_bytes(self):
        # Each message names what was given; its control bytes and what is not UTF-8 are shown
        # escaped, as they would otherwise act on the terminal. UTF-8 text stays as it is.
        for args, shown in [
            ([b"fa\x1b[2Jce"], b"fa\\x1b[2Jce"),
            ([b"face", b"--bo\x07gus"], b"--bo\\x07gus"),
            ([b"face", b"--start-tick", b"1\x9b"], b"1\\x9b"),
            ([b"face", b"--text", b"missing/\xc2\x9b\xd1\x8f"], b"missing/\\xc2\\x9b\xd1\x8f"),
            ([b"face", b"--keys", b"{enter}", b"--trace", b"missing/\x1b]0;x\x07"],
             b"missing/\\x1b]0;x\\x07"),
            ([b"face", b"--trace", b"a\rb", b"--trace", b"c"], b"--trace is given twice"),
        ]:
            with self.subTest(args=args):
                done = self.run_tool(*args, text=False)
                self.assertEqual(done.returncode, 2)
                self.assertIn(shown, done.stderr)
                done.stderr.decode("utf-8")
                self.assertIsNone(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]",
                                            done.stderr), done.stderr)

    def test_outputs_into_one_file_through_a_link(self):
        # The later would silently replace the earlier.
        with open(self.path("real"), "w", encoding="utf-8") as file:
            file.write("kept\n")
        os.symlink("real", self.path("link"))
        done = self.run_tool("face", "--keys", "{enter}", "--trace", "real", "--text", "link")
        self.assertEqual(done.returncode, 2)
        self.assertIn("--trace real and --text link would overwrite each other", done.stderr)
        self.assertEqual(self.read("real"), "kept\n")

    OUTPUTS = [["--trace"], ["--screen"], ["--text"], ["--shot-before", "2"]]

    def test_every_failed_output_is_reported(self):
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (16, 16))

        done = self.run_tool("face", "--keys", "{enter}", "--trace", "t", "--screen", "s.png",
                             "--text", "x", "--shot-before", "2", "k.png",
                             preexec_fn=small_files)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(sorted(line.split(":")[0] for line in done.stderr.splitlines()),
                         ["headless"] * 4, done.stderr)
        self.assertEqual(sorted(line.split(": ")[1] for line in done.stderr.splitlines()),
                         ["k.png", "s.png", "t", "x"])
        self.assertEqual(os.listdir(self.dir), [])

    def test_output_in_a_missing_directory(self):
        for option in self.OUTPUTS:
            with self.subTest(option=option):
                target = os.path.join("missing", "out")
                done = self.run_tool("face", "--keys", "{enter}", *option, target)
                self.assertEqual(done.returncode, 2)
                self.assertIn(target, done.stderr)

    def test_output_that_cannot_be_written_whole(self):
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (16, 16))

        for option in self.OUTPUTS:
            with self.subTest(option=option):
                done = self.run_tool("face", "--keys", "{enter}", *option, "out",
                                     preexec_fn=small_files)
                self.assertEqual(done.returncode, 2)
                self.assertIn("out", done.stderr)
                self.assertFalse(os.path.exists(self.path("out")))

    def test_full_device(self):
        # Where the tool could put a file in place of the system's own device, a copy stands in.
        use_copy = os.access("/dev", os.W_OK)
        for number, option in enumerate(self.OUTPUTS):
            with self.subTest(option=option):
                device = self.path(f"full{number}") if use_copy else "/dev/full"
                if use_copy:
                    try:
                        os.mknod(device, stat.S_IFCHR | 0o666, os.stat("/dev/full").st_rdev)
                    except OSError as error:
                        self.skipTest(f"no full device to write to: {error}")
                done = self.run_tool("face", "--keys", "{enter}", *option, device)
                still_a_device = stat.S_ISCHR(os.stat(device).st_mode)
                self.assertEqual((done.returncode, still_a_device), (2, True), done.stderr)
                self.assertIn(device, done.stderr)

    def test_outputs_are_replaced_whole(self):
        junk = b"old content\n" * 20000
        for name in ("t", "x", "s.png", "k.png"):
            with open(self.path(name), "wb") as file:
                file.write(junk)
        done = self.run_tool("face", "--keys", "{enter}", "--trace", "t", "--text", "x",
                             "--screen", "s.png", "--shot-before", "2", "k.png")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.read("t"), face_trace())
        self.assertEqual(self.read("x"), face_text())
        self.assertEqual(Png(self.path("s.png"))[319, 89], 15)
        self.assertEqual(set(Png(self.path("k.png")).pixels), {0})


class CommandLineTest(ToolTest):
    def test_option_equals_value(self):
        done = self.run_tool("face", "--keys={enter}", "--start-tick=1000", "--trace=t",
                             "--text=x", "--screen=s.png", "--shot-before=2", "k.png")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.read("t"), face_trace(tick=1000))
        self.assertEqual(self.read("x"), face_text())
        self.assertEqual(Png(self.path("s.png"))[319, 89], 15)
        self.assertEqual(set(Png(self.path("k.png")).pixels), {0})

    def test_values_that_start_with_two_dashes(self):
        # Written with "=", or naming no option, they are values.
        for args, row in [(["--keys=--trace"], "exit? --trace"),
                          (["--keys", "--tr"], "exit? --tr"),
                          (["--keys", "--tracer"], "exit? --tracer")]:
            with self.subTest(args=args):
                done = self.run_tool("face", *args, "--text", "x")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.read("x").splitlines()[0], row)

    def test_usage_names_the_programs(self):
        done = self.run_tool("--help")
        self.assertEqual(done.returncode, 0, done.stderr)
        programs = re.search(r"^PROGRAM:((?:.*\n)(?: {8}.*\n)*)", done.stdout, re.M)
        self.assertIsNotNone(programs, done.stdout)
        self.assertEqual(programs.group(1).split(), listed_names())
        self.assertLessEqual(max(map(len, done.stdout.splitlines())), 95)


class StandardOutputTest(ToolTest):
    """An output named - is standard output: never a file named -."""

    def test_each_output(self):
        for args, check in [
            (["--trace", "-"], lambda out: self.assertEqual(out.decode(), face_trace())),
            (["--text", "-"], lambda out: self.assertEqual(out.decode(), face_text())),
            (["--screen", "-"], lambda out: self.assertEqual(self.png(out)[319, 89], 15)),
            (["--shot-before=2", "-"], lambda out: self.assertEqual(set(self.png(out).pixels),
                                                                    {0})),
            (["--record", "-"], lambda out: self.assertTrue(out.startswith(b"GIF89a"))),
            (["--sound", "-"], lambda out: self.assertEqual(out[:4] + out[8:12], b"RIFFWAVE")),
        ]:
            with self.subTest(args=args):
                done = self.run_tool("face", "--keys", "{enter}", *args, text=False)
                self.assertEqual(done.returncode, 0, done.stderr)
                check(done.stdout)
                self.assertEqual(os.listdir(self.dir), [])

    def png(self, data):
        with open(self.path("read.png"), "wb") as file:
            file.write(data)
        try:
            return Png(self.path("read.png"))
        finally:
            os.unlink(self.path("read.png"))

    def test_beside_a_file(self):
        done = self.run_tool("face", "--keys", "{enter}", "--trace", "-", "--text", "x")
        self.assertEqual((done.returncode, done.stdout), (0, face_trace()), done.stderr)
        self.assertEqual(self.read("x"), face_text())

    def test_a_full_standard_output_is_named(self):
        with open("/dev/full", "w", encoding="utf-8") as full:
            done = self.run_tool("face", "--keys", "{enter}", "--trace", "-", stdout=full)
        self.assertEqual((done.returncode, done.stderr),
                         (2, "headless: standard output: No space left on device\n"))

    def test_no_picture_or_sound_to_a_terminal(self):
        # Refused in one line before the run; text goes to a terminal as to anything else.
        for args in (["--screen", "-"], ["--shot-before", "2", "-"], ["--record", "-"],
                     ["--sound", "-"], ["--text", "x", "--record", "-"]):
            with self.subTest(args=args):
                master, slave = pty.openpty()
                try:
                    done = self.run_tool("face", "--keys", "{enter}", "--trace", "t", *args,
                                         stdout=slave)
                    os.close(slave)
                    slave = None
                    self.assertEqual(done.returncode, 2)
                    self.assertRegex(done.stderr, r"^headless: --[a-z -]+\d* -: standard output "
                                     r"is a terminal; redirect it or name a file\n$")
                    self.assertEqual(self.drain(master), b"")
                    self.assertEqual(os.listdir(self.dir), [])
                finally:
                    os.close(master)
                    if slave is not None:
                        os.close(slave)
        master, slave = pty.openpty()
        try:
            done = self.run_tool("face", "--keys", "{enter}", "--trace", "-", stdout=slave)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(self.drain(master).decode().replace("\r\n", "\n"), face_trace())
        finally:
            os.close(master)
            os.close(slave)

    @staticmethod
    def drain(master):
        # What the tool wrote is in the terminal already: it has ended.
        data = b""
        while select.select([master], [], [], 0)[0]:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        return data


class OutputPlaceTest(ToolTest):
    """Where an output lands: a regular file is replaced whole, through its links; anything
    else, one of the tool's own descriptors above all, is written in place."""

    def test_links_to_a_descriptor(self):
        # Renaming over such a link would replace it (or, as root, the system's /dev/stdout)
        # and leave standard output empty.
        for target in ("/proc/self/fd/1", "/dev/stdout"):
            for append in (False, True):
                with self.subTest(target=target, append=append):
                    link, out = self.path("out"), self.path("x.txt")
                    os.symlink(target, link)
                    with open(out, "w", encoding="utf-8") as file:
                        file.write("before\n")
                    with open(out, "a" if append else "w", encoding="utf-8") as stdout:
                        done = self.run_tool("face", "--keys", "{enter}", "--text", "out",
                                             stdout=stdout)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(os.readlink(link), target)
                    self.assertEqual(self.read("x.txt"),
                                     ("before\n" if append else "") + face_text())
                    os.unlink(link)

    def test_outputs_sharing_a_descriptor(self):
        # They come in the order of the run: the last screen is taken during end_program,
        # whose line ends the trace. One open only for reading is opened anew.
        # Through links of our own: a tool that renamed over them would otherwise replace the
        # system's /dev/stdin for every process.
        open(self.path("in"), "w").close()
        os.symlink("/dev/stdout", self.path("so"))
        os.symlink("/proc/self/fd/1", self.path("fd1"))
        os.symlink("/dev/stdin", self.path("si"))
        with open(self.path("out"), "w", encoding="utf-8") as stdout, \
                open(self.path("in"), encoding="utf-8") as stdin:
            done = subprocess.run([HEADLESS, "face", "--keys", "{enter}", "--trace", "so",
                                   "--text", "fd1", "--screen", "si"], cwd=self.dir,
                                  stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, text=True,
                                  timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr)
        trace = face_trace().splitlines(keepends=True)
        self.assertEqual(self.read("out"), "".join(trace[:-1]) + face_text() + trace[-1])
        self.assertEqual(Png(self.path("in"))[319, 89], 15)

    def test_links_to_a_regular_file(self):
        # The file the links lead to is replaced, its mode kept; the links stay as they were.
        os.mkdir(self.path("sub"))
        for link, target in [("out", "real"), ("sub/out", "../real"),
                             ("abs", self.path("real")), ("chain", "out"),
                             ("dangling", "real")]:
            with self.subTest(link=link):
                if link != "dangling":
                    with open(self.path("real"), "w", encoding="utf-8") as file:
                        file.write("old\n")
                    os.chmod(self.path("real"), 0o640)
                if not os.path.lexists(self.path(link)):
                    os.symlink(target, self.path(link))
                if link == "dangling":
                    os.unlink(self.path("real"))
                done = self.run_tool("face", "--keys", "{enter}", "--text", link)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(os.readlink(self.path(link)), target)
                self.assertEqual(self.read("real"), face_text())
                if link != "dangling":
                    self.assertEqual(stat.S_IMODE(os.stat(self.path("real")).st_mode), 0o640)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to make a link of another user")
    def test_stranger_link_in_a_shared_folder(self):
        # As open() would refuse it: anyone can plant a link in a folder like /tmp.
        os.mkdir(self.path("shared"))
        os.chmod(self.path("shared"), 0o1777)
        with open(self.path("victim"), "w", encoding="utf-8") as file:
            file.write("secret\n")
        os.symlink(self.path("victim"), self.path("shared/out"))
        os.lchown(self.path("shared/out"), 65534, 65534)
        done = self.run_tool("face", "--keys", "{enter}", "--text", "shared/out")
        self.assertEqual((done.returncode, done.stderr),
                         (2, "headless: shared/out: Permission denied\n"))
        self.assertEqual(self.read("victim"), "secret\n")

    def test_modes(self):
        # An existing file keeps its mode; a new one gets what the umask leaves.
        with open(self.path("old"), "w", encoding="utf-8") as file:
            file.write("old\n")
        os.chmod(self.path("old"), 0o604)
        done = self.run_tool("face", "--keys", "{enter}", "--trace", "old", "--text", "new",
                             preexec_fn=lambda: os.umask(0o027))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.read("old"), face_trace())
        self.assertEqual(stat.S_IMODE(os.stat(self.path("old")).st_mode), 0o604)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("new")).st_mode), 0o640)

    def test_planted_partial_file_is_not_followed(self):
        # Whoever can write the output's directory cannot make the tool write elsewhere.
        os.mkdir(self.path("sub"))
        with open(self.path("victim"), "w", encoding="utf-8") as file:
            file.write("secret\n")
        for name in ("shot.png.part", "t.part"):
            os.symlink(self.path("victim"), self.path(os.path.join("sub", name)))
        done = subprocess.run([HEADLESS, "face", "--keys", "{enter}", "--screen", "shot.png",
                               "--trace", "t"], cwd=self.path("sub"), capture_output=True,
                              text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.read("victim"), "secret\n")
        self.assertEqual(Png(self.path("sub/shot.png"))[319, 89], 15)
        self.assertEqual(sorted(os.listdir(self.path("sub"))),
                         ["shot.png", "shot.png.part", "t", "t.part"])

    def test_names_at_the_length_limit(self):
        for name in ("a" * 251 + ".png", "я" * 127 + "x"):
            with self.subTest(length=len(name.encode())):
                self.assertEqual(len(name.encode()), 255)
                done = self.run_tool("face", "--keys", "{enter}", "--screen", name)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(Png(self.path(name))[319, 89], 15)

    def test_two_runs_writing_one_output(self):
        # Two runs that differ only in their start tick write rings' long trace into one file:
        # it ends as one run's, whole.
        traces = {}
        for tick in ("0", "1000"):
            done = self.run_tool("rings", "--keys", "{enter}", "--start-tick", tick,
                                 "--trace", tick)
            self.assertEqual(done.returncode, 0, done.stderr)
            traces[tick] = self.read(tick)
        for round_number in range(3):
            with self.subTest(round=round_number):
                runs = [subprocess.Popen([HEADLESS, "rings", "--keys", "{enter}", "--start-tick",
                                          tick, "--trace", "same.trace"], cwd=self.dir,
                                         stderr=subprocess.PIPE, text=True)
                        for tick in traces]
                results = [(run.wait(TIMEOUT), run.stderr.read()) for run in runs]
                for run in runs:
                    run.stderr.close()
                self.assertEqual(results, [(0, "")] * 2)
                self.assertIn(self.read("same.trace"), traces.values())
                self.assert_no_partial_files()


class SignalTest(ToolTest):
    """Every signal that ends the tool removes its partial files first; it still ends by it."""

    def held_in_its_run(self, preexec_fn):
        """The tool with its trace half written, held by a shot into a pipe that nobody reads:
        returned once it waits there (the pipe made by the caller)."""
        tool = subprocess.Popen([HEADLESS, "face", "--keys", "{enter}", "--trace", "t",
                                 "--shot-before", "2", "pipe"], cwd=self.dir,
                                stderr=subprocess.PIPE, preexec_fn=preexec_fn)
        try:
            deadline = time.monotonic() + TIMEOUT
            while not (any(name.endswith(".part") for name in os.listdir(self.dir))
                       and self.blocked(tool.pid)):
                self.assertLess(time.monotonic(), deadline, "the tool never waited")
                time.sleep(0.02)
        except BaseException:
            tool.kill()
            tool.wait()
            tool.stderr.close()
            raise
        return tool

    def test_ending_signals(self):
        def no_core():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        os.mkfifo(self.path("pipe"))
        for number in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM,
                       signal.SIGPIPE, signal.SIGABRT, signal.SIGVTALRM, signal.SIGRTMIN + 1):
            with self.subTest(signal=number):
                with self.held_in_its_run(no_core) as tool:
                    try:
                        tool.send_signal(number)
                        self.assertEqual(tool.wait(TIMEOUT), -number, tool.stderr.read())
                    finally:
                        tool.kill()
                self.assertEqual(os.listdir(self.dir), ["pipe"])

    def test_ignored_signal_stays_ignored(self):
        # As a shell leaves some for a background job: one ignored when the tool starts neither
        # ends it nor removes its partial files.
        def ignore_usr1():
            signal.signal(signal.SIGUSR1, signal.SIG_IGN)

        os.mkfifo(self.path("pipe"))
        with self.held_in_its_run(ignore_usr1) as tool:
            try:
                tool.send_signal(signal.SIGUSR1)
                time.sleep(0.2)
                self.assertIsNone(tool.poll())
                self.assertTrue(any(name.endswith(".part") for name in os.listdir(self.dir)))
                with open(self.path("pipe"), "rb") as pipe:
                    pipe.read()
                self.assertEqual(tool.wait(TIMEOUT), 0, tool.stderr.read())
            finally:
                tool.kill()

    @staticmethod
    def blocked(pid):
        with open(f"/proc/{pid}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0] == "S"


@unittest.skipIf(FAILING_NEW is None, "no tool with a failing allocator given")
class OutOfMemoryTest(ToolTest):
    """Memory running out at any allocation of a run: one line, status 2, and each output
    whole or absent."""

    ARGS = ["face", "--keys", "{enter}", "--trace", "t", "--text", "x", "--screen", "s.png",
            "--shot-before", "2", "k.png"]

    def run_failing(self, **variables):
        # Without the sanitizer's own out-of-memory report, so that the tool sees std::bad_alloc.
        env = dict(os.environ, **variables)
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":allocator_may_return_null=1"
        return self.run_tool(*self.ARGS, tool=FAILING_NEW, env=env)

    def test_every_allocation_failing(self):
        counted = self.run_failing(SIXTEEN_COUNT_ALLOCATIONS="1")
        self.assertEqual(counted.returncode, 0, counted.stderr)
        total = int(re.fullmatch(r"allocations: (\d+)\n", counted.stderr).group(1))
        whole = {}
        for name in ("t", "x", "s.png", "k.png"):
            with open(self.path(name), "rb") as file:
                whole[name] = file.read()
        for number in range(1, total + 2):
            with self.subTest(allocation=number):
                for name in os.listdir(self.dir):
                    os.unlink(self.path(name))
                done = self.run_failing(SIXTEEN_FAILING_ALLOCATION=str(number))
                if number <= total:
                    self.assertEqual((done.returncode, done.stderr),
                                     (2, "headless: out of memory\n"))
                else:
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                for name in os.listdir(self.dir):
                    with open(self.path(name), "rb") as file:
                        self.assertEqual(file.read(), whole[name], name)


if __name__ == "__main__":
    unittest.main()
