"""The front command and the headless tool's answers, end to end:
python3 test_front.py PATH-TO-sixteen PATH-TO-headless PATH-TO-programs.list VERSION PATH-TO-face
                     MANUAL-PAGES-DIR"""

import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import programs_list  # noqa: E402

if len(sys.argv) < 7:
    sys.exit("usage: test_front.py PATH-TO-sixteen PATH-TO-headless PATH-TO-programs.list VERSION"
             " PATH-TO-face MANUAL-PAGES-DIR")
SIXTEEN, HEADLESS, LIST, VERSION, FACE, MANUALS = (sys.argv.pop(1) for _ in range(6))
TIMEOUT = 60


def listed():
    return programs_list.listed(LIST)


def run(command, *args, stdin="", env=None, stdout=subprocess.PIPE):
    environment = dict(os.environ)
    environment.pop("SIXTEEN_BACKEND", None)
    environment.pop("DISPLAY", None)
    environment.update(env or {})
    return subprocess.run([command, *args], input=stdin.encode(), stdout=stdout,
                          stderr=subprocess.PIPE, env=environment, timeout=TIMEOUT)


class Answers(unittest.TestCase):
    def test_list_is_the_programs_list(self):
        done = run(SIXTEEN, "--list")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        lines = [line.split(None, 1) for line in done.stdout.decode().splitlines()]
        self.assertEqual(lines, [[p.name, p.description] for p in listed()])

    def test_help_names_each_program_and_its_keys(self):
        for args in (["--help"], ["-h"]):
            with self.subTest(args=args):
                done = run(SIXTEEN, *args)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                text = done.stdout.decode()
                self.assertTrue(text.startswith("usage: sixteen PROGRAM"))
                self.assertIn(f"Runs one of the {len(listed())} programs", text)
                for program in listed():
                    self.assertIn(f"  {program.name}", text)
                    self.assertIn(program.description, text)
                    self.assertIn(f"keys: {program.keys}", text)

    def test_a_programs_help(self):
        name, _, description, keys, _ = next(p for p in listed() if p.name == "guess")
        for args in ([name, "--help"], ["-h", name], [name, "--backend", "window", "--help"]):
            with self.subTest(args=args):
                done = run(SIXTEEN, *args)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(done.stdout.decode().splitlines()[:3], [
                    f"usage: sixteen {name} [--backend NAME]", f"{name}: {description}",
                    f"keys: {keys}"])

    def test_version_is_the_projects(self):
        for command, said in ((SIXTEEN, f"sixteen {VERSION}\n"),
                              (HEADLESS, f"headless (sixteen) {VERSION}\n")):
            with self.subTest(command=command):
                done = run(command, "--version")
                self.assertEqual((done.returncode, done.stdout.decode(), done.stderr), (0, said, b""))

    def test_headless_help_goes_to_standard_output(self):
        for args in (["--help"], ["-h"], ["face", "--help"]):
            with self.subTest(args=args):
                done = run(HEADLESS, *args)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertTrue(done.stdout.startswith(b"usage: headless PROGRAM"))
        wrong = run(HEADLESS)
        self.assertEqual((wrong.returncode, wrong.stdout), (2, b""))
        self.assertIn(b"usage: headless PROGRAM", wrong.stderr)

    def test_an_answer_that_cannot_be_written(self):
        for command, args in ((SIXTEEN, ["--list"]), (SIXTEEN, ["--help"]),
                              (HEADLESS, ["--help"])):
            with self.subTest(command=command, args=args), open("/dev/full", "wb") as full:
                done = run(command, *args, stdout=full)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(len(done.stderr.decode().splitlines()), 1, done.stderr)


class Manuals(unittest.TestCase):
    def read(self, page):
        with open(os.path.join(MANUALS, page), encoding="utf-8") as file:
            return file.read()

    def test_the_pages_count_and_name_the_listed_programs(self):
        programs = listed()
        sixteen = self.read("sixteen.1")
        for said in (f"run one of {len(programs)} small programs",
                     f"runs one of the {len(programs)} programs"):
            self.assertIn(said, sixteen)
        for program in programs:
            self.assertIn(f".B {program.name}\n{program.description}.\nKeys: {program.keys}.\n",
                          sixteen)
        names = [program.name for program in programs]
        self.assertIn(f"is one of {', '.join(names[:-1])} and {names[-1]}.\n",
                      self.read("headless.1"))


class Mistakes(unittest.TestCase):
    names = " ".join(p.name for p in listed())
    cases = [
        (["facee"], f"sixteen: no program facee; the programs are: {names}"),
        (["face", "--bogus"], "sixteen: unknown option --bogus (see sixteen --help)"),
        (["-x"], "sixteen: unknown option -x (see sixteen --help)"),
        (["face", "fan"], "sixteen: one program at a time, not face and fan"),
        (["face", "--backend"], "sixteen: --backend needs a value: auto, window, terminal or headless"),
        (["face", "--backend", "web"],
         "sixteen: --backend must be auto, window, terminal or headless, not 'web'"),
        (["--backend=", "face"],
         "sixteen: --backend must be auto, window, terminal or headless, not ''"),
        (["face", "--backend=auto", "--backend=window"],
         "sixteen: --backend is given twice; give it once"),
        (["--list", "face"], "sixteen: --list takes no program"),
        (["--backend", "headless"], "sixteen: no program named; --list names them"),
    ]

    def test_one_line_and_status_2(self):
        for args, said in self.cases:
            with self.subTest(args=args):
                done = run(SIXTEEN, *args)
                self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                                 (2, b"", said + "\n"))

    def test_no_arguments_is_the_usage(self):
        done = run(SIXTEEN)
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertTrue(done.stderr.startswith(b"usage: sixteen PROGRAM"))


class Runs(unittest.TestCase):
    """A program runs through the one start-up, under its own name."""

    def test_backend_option_and_variable(self):
        for args, env in ((["face", "--backend", "headless"], {}),
                          (["face", "--backend=headless"], {"SIXTEEN_BACKEND": "web"}),
                          (["face"], {"SIXTEEN_BACKEND": "headless"})):
            with self.subTest(args=args, env=env):
                done = run(SIXTEEN, *args, stdin="\n", env=env)
                # The picture is not shown; its exit prompt goes out as a plain line.
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"exit? \n", b""))

    def test_the_programs_own_name_and_status(self):
        greeting = run(SIXTEEN, "greeting", "--backend", "headless", stdin="18\n\n",
                       env={"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        self.assertEqual(greeting.returncode, 0, greeting.stderr)
        self.assertIn("добрый день\nдобрый вечер\n", greeting.stdout.decode())
        window = run(SIXTEEN, "face", "--backend", "window", env={"SDL_VIDEODRIVER": "x11"})
        self.assertEqual(window.returncode, 1)
        self.assertTrue(window.stderr.startswith(b"face: set_screen_mode: no window: "),
                        window.stderr)
        wrong = run(SIXTEEN, "face", env={"SIXTEEN_BACKEND": "web"})
        self.assertEqual((wrong.returncode, wrong.stderr.decode()), (
            2, "face: SIXTEEN_BACKEND must be auto, window, terminal or headless\n"))


class Recorded(unittest.TestCase):
    """A program's executable, and the front command with a program, read the headless tool's
    options with the tool's own parser: the same files, output, messages and status."""

    cases = [
        (["--keys", "{enter}", "--screen", "f.png", "--trace", "f.trace", "--text", "f.txt"], 0),
        (["--keys={enter}", "--trace", "-", "--shot-before=3", "s.png", "--start-tick", "7"], 0),
        (["--keys", "{enter}", "--record", "f.gif", "--record-pace", "2", "--sound", "f.wav"], 0),
        (["--keys", "{bogus}"], 2),
        (["--keys"], 2),
        (["--keys", "--trace", "t"], 2),
        (["--screen", ""], 2),
        (["--record-pace", "2"], 2),
        (["--start-tick", "-1"], 2),
        (["--trace", "t", "--trace", "u"], 2),
        (["--trace", "-", "--text", "-"], 2),
        (["--keys", "{enter}", "--shot-before", "99", "late.png"], 2),
        (["--shot-before", "3", "s.png", "--keys", "{enter}"], 0),
        (["--shot-before", "3", "--keys", "x"], 2),
    ]

    def outcome(self, command, args):
        with tempfile.TemporaryDirectory() as folder:
            done = subprocess.run([os.path.abspath(command[0]), *command[1:], *args], cwd=folder,
                                  capture_output=True, timeout=TIMEOUT, env=dict(
                                      os.environ, SIXTEEN_BACKEND="web"))
            files = {path.name: path.read_bytes() for path in sorted(pathlib.Path(folder).iterdir())}
        said = done.stderr.decode().splitlines()
        first = said[0].split(": ", 1)[1] if said else ""
        return done.returncode, done.stdout, first, files

    def test_the_same_as_the_tool(self):
        for args, status in self.cases:
            with self.subTest(args=args):
                tool = self.outcome([HEADLESS, "face"], args)
                self.assertEqual(tool[0], status, tool)
                for command in ([FACE], [SIXTEEN, "face"]):
                    self.assertEqual(self.outcome(command, args), tool, command)

    def test_a_programs_own_answers(self):
        version = run(FACE, "--version")
        self.assertEqual((version.returncode, version.stdout.decode()),
                         (0, f"face (sixteen) {VERSION}\n"))
        _, _, description, keys, _ = next(p for p in listed() if p.name == "face")
        for command in ([FACE], [SIXTEEN, "face"]):
            done = run(*command, "--help")
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            text = done.stdout.decode()
            self.assertIn(f"face: {description}\nkeys: {keys}\n", text)
            for named in ("SIXTEEN_BACKEND", "SIXTEEN_SCALE", "SIXTEEN_VOLUME", "SIXTEEN_PICTURE",
                          "SIXTEEN_COLOURS", "--keys KEYS", "--record-from K", "--version"):
                self.assertIn(named, text)

    def test_the_window_keys_and_settings_wherever_help_is(self):
        # The man page's groff escapes its hyphens: compared without them.
        texts = {"sixteen --help": run(SIXTEEN, "--help").stdout.decode(),
                 "sixteen face --help": run(SIXTEEN, "face", "--help").stdout.decode(),
                 "face --help": run(FACE, "--help").stdout.decode(),
                 "sixteen(1)": Manuals().read("sixteen.1").replace("\\-", "-")}
        for where, text in texts.items():
            for named in ("F11", "Alt+Enter", "F12", "F9", "Ctrl+C", "SIXTEEN_SCALE",
                          "SIXTEEN_VOLUME", "SIXTEEN_PICTURE", "SIXTEEN_COLOURS", "kitty", "256"):
                with self.subTest(where=where, named=named):
                    self.assertIn(named, text)

    def test_a_programs_own_mistakes(self):
        usage = "usage: face [--backend NAME]\n"
        for args, said in (
                (["x"], "face: unexpected argument x; only options are taken"),
                (["--backend", "web"],
                 "face: --backend must be auto, window, terminal or headless, not 'web'"),
                (["--backend"], "face: --backend needs a value: auto, window, terminal or headless"),
                (["--backend", "headless", "--keys", "{enter}"],
                 "face: --backend does not go with --keys, which runs it headless on the virtual"
                 " clock")):
            with self.subTest(args=args):
                done = run(FACE, *args)
                self.assertEqual((done.returncode, done.stdout), (2, b""))
                self.assertTrue(done.stderr.decode().startswith(said + "\n" + usage),
                                done.stderr)
        done = run(FACE, "--backend", "headless", stdin="\n", env={"SIXTEEN_BACKEND": "web"})
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"exit? \n", b""))


class OutsideValues(unittest.TestCase):
    """A message that quotes a value from outside shows its control bytes and what is not UTF-8
    escaped, as they would otherwise act on the terminal."""

    # A display named only so that a window is tried; no driver of that name ever reaches it.
    no_driver = {"DISPLAY": ":9999", "SDL_VIDEODRIVER": "x\x1b[2J"}
    scale = {"SIXTEEN_SCALE": "\x1b]0;pwned\x07"}
    cases = [
        (SIXTEEN, [b"x\x1b[31m"], {}, 2, [b"sixteen: no program x\\x1b[31m; the programs are:"]),
        (SIXTEEN, [b"face", b"--bo\x07gus"], {}, 2, [b"unknown option --bo\\x07gus"]),
        (SIXTEEN, [b"face", b"f\x9bn\xd1\x8f"], {}, 2, [b"not face and f\\x9bn\xd1\x8f\n"]),
        (SIXTEEN, [b"face", b"--backend", b"w\x1bb"], {}, 2, [b"not 'w\\x1bb'\n"]),
        # A setting's value, from the program's executable and through the command.
        (FACE, [], scale, 2, [b"face: SIXTEEN_SCALE must be ", b'"\\x1b]0;pwned\\x07"\n']),
        (SIXTEEN, [b"face"], scale, 2,
         [b"face: SIXTEEN_SCALE must be ", b'"\\x1b]0;pwned\\x07"\n']),
        # SDL's own error, which quotes the driver asked for: as the end of the program when
        # the window was required, as the reason told when the picture goes unseen.
        (FACE, [], dict(no_driver, SIXTEEN_BACKEND="window"), 1,
         [b"face: set_screen_mode: no window: ", b"x\\x1b[2J"]),
        (FACE, [], no_driver, 0, [b"x\\x1b[2J", b"; the picture is not shown\n"]),
    ]

    def test_each_message(self):
        for command, args, env, status, said in self.cases:
            with self.subTest(command=os.path.basename(command), args=args, env=env):
                done = run(command, *args, stdin="\n", env=env)
                self.assertEqual(done.returncode, status, done.stderr)
                for part in said:
                    self.assertIn(part, done.stderr)
                done.stderr.decode("utf-8")
                self.assertIsNone(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]",
                                            done.stderr), done.stderr)


if __name__ == "__main__":
    unittest.main()
