"""End-to-end tests of the headless tool: python3 test_headless.py PATH-TO-headless"""

import os
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_reader import Png  # noqa: E402

if len(sys.argv) < 2:
    sys.exit("usage: test_headless.py PATH-TO-headless [unittest options]")
HEADLESS = os.path.abspath(sys.argv.pop(1))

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

    def run_tool(self, *args, preexec_fn=None):
        done = subprocess.run([HEADLESS, *args], cwd=self.dir, capture_output=True, text=True,
                              timeout=60, preexec_fn=preexec_fn)
        leftovers = [name for name in os.listdir(self.dir) if name.endswith(".part")]
        self.assertEqual(leftovers, [], f"partial files after {args}")
        return done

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
            (["face", "--keys", "a\tb"], "code 9"),
            (["face", "--keys"], "--keys needs a value"),
            (["face", "--start-tick"], "--start-tick needs a value"),
            (["face", "--text"], "--text needs a value"),
        ]:
            with self.subTest(args=args):
                # The trace comes first, so a run that went ahead would leave it behind.
                args = args[:1] + ["--trace", "t"] + args[1:] if args else ["--trace", "t"]
                done = self.run_tool(*args)
                self.assertEqual(done.returncode, 2)
                self.assertIn(named, done.stderr)
                self.assertFalse(os.path.exists(self.path("t")))

    OUTPUTS = [["--trace"], ["--screen"], ["--text"], ["--shot-before", "2"]]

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


if __name__ == "__main__":
    unittest.main()
