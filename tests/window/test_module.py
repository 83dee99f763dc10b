"""End-to-end tests of the window's library, libsixteen-window.so, as a program's executable
finds it: beside itself, or where an installation puts it; missing or broken, the window refused
in one line and the next back end used, and the tones on the bell. And libchafa, which the
terminal loads for its first picture: not loaded by a run without one, and broken or not
libchafa, the picture refused in one line and the program run on.

python3 test_module.py BIN-DIRECTORY [unittest options]"""

import os
import shutil
import subprocess
import time
import unittest

import e2e
import pty_harness  # beside png_reader, which e2e finds

MODULE = "libsixteen-window.so"
TWIN = "-dynamic"  # the suffix of a statically linked command's twin (cmake/start.cmake)
# Where an installation puts the library from its commands' folder, as the build tree says.
FROM_BIN = os.environ.get("SIXTEEN_MODULE_FROM_BIN", "../lib/sixteen")


class ModuleTest(unittest.TestCase):
    def setUp(self):
        self.tmp = self.enterContext(e2e.TempDir())
        self.bin = os.path.join(self.tmp, "bin")
        os.mkdir(self.bin)

    def copy(self, program):
        """The program's executable alone in a folder of its own, with the dynamically linked
        twin it runs where it may show a window, when the build links it statically."""
        path = os.path.join(self.bin, program)
        shutil.copy(e2e.executable(program), path)
        if os.path.exists(e2e.executable(program + TWIN)):
            shutil.copy(e2e.executable(program + TWIN), path + TWIN)
        return path

    def run_face(self, **env):
        # A display is asked for, so that a window is tried; none is ever reached.
        return subprocess.run([self.copy("face")], input="\n", capture_output=True, text=True,
                              timeout=60, env=e2e.clean_environment(DISPLAY=":65000", **env))

    def test_the_window_refused_in_one_line(self):
        missing = f"{MODULE}, the window's library, is in none of {self.bin}"
        cases = [
            # case, the library's contents (None: not there), SIXTEEN_BACKEND, status, said
            ("missing, window asked for", None, "window", 1,
             f"face: set_screen_mode: no window: {missing}"),
            ("missing, the next output", None, "auto", 0,
             f"face: no window could be opened ({missing}"),
            ("broken", b"not a library\n", "window", 1,
             f"face: set_screen_mode: no window: {os.path.join(self.bin, MODULE)}: "),
        ]
        for case, contents, backend, status, said in cases:
            with self.subTest(case):
                module = os.path.join(self.bin, MODULE)
                if os.path.exists(module):
                    os.remove(module)
                if contents is not None:
                    with open(module, "wb") as file:
                        file.write(contents)
                done = self.run_face(SIXTEEN_BACKEND=backend)
                self.assertEqual(done.returncode, status, done.stderr)
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertTrue(lines[0].startswith(said), lines[0])

    def test_found_where_an_installation_puts_it(self):
        folder = os.path.normpath(os.path.join(self.bin, FROM_BIN))
        os.makedirs(folder)
        shutil.copy(e2e.executable(MODULE), folder)
        # A driver that shows nothing: only the library itself can say so.
        done = self.run_face(SIXTEEN_BACKEND="window", SDL_VIDEODRIVER="dummy")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr,
                         "face: set_screen_mode: no window: the video driver dummy shows nothing\n")

    def test_tones_on_the_bell_without_the_library(self):
        probe = self.copy("window_probe")
        started = time.monotonic()
        done = subprocess.run([probe, "beep"], capture_output=True, text=True, timeout=60,
                              stdin=subprocess.DEVNULL, env=e2e.clean_environment())
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        self.assertGreaterEqual(time.monotonic() - started, 8 / e2e.TICKS_PER_SECOND - 0.06,
                                "the beep's 8 ticks were not awaited")
        terminal = pty_harness.Pty([probe, "beep"], e2e.clean_environment())
        self.addCleanup(terminal.close)
        self.assertEqual(terminal.wait_exit(), 0, terminal.output)
        self.assertIn(b"\a", terminal.output)


def mapped_library(name):
    """The path of the shared library NAME (a prefix of its file's name) in this process."""
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1]
            if os.path.basename(path).startswith(name):
                return path
    raise unittest.SkipTest(f"no {name} in this process")


class PictureLibraryTest(unittest.TestCase):
    """libchafa found first in LD_LIBRARY_PATH's folder, where the test puts a file that is not
    it."""

    def setUp(self):
        self.tmp = self.enterContext(e2e.TempDir())
        self.library = os.path.join(self.tmp, "libchafa.so.0")

    def environment(self, **changes):
        return pty_harness.terminal_environment(LD_LIBRARY_PATH=self.tmp, SIXTEEN_BACKEND=None,
                                                DISPLAY=None, WAYLAND_DISPLAY=None, **changes)

    def test_not_loaded_without_a_picture(self):
        with open(self.library, "w") as file:
            file.write("not a library\n")
        done = subprocess.run([e2e.executable("face")], input="\n", capture_output=True,
                              text=True, timeout=60, env=self.environment())
        self.assertEqual((done.returncode, done.stdout), (0, "exit? \n"), done.stderr)
        self.assertNotIn("chafa", done.stderr)

    def test_the_picture_refused_in_one_line(self):
        cases = [
            # case, the file's contents, what the line says of it
            ("broken", b"not a library\n" * 100, f"{self.library}: invalid ELF header"),
            # Another library, loaded and without chafa's functions.
            ("not libchafa", None, "libchafa.so.0 has no chafa_"),
        ]
        for case, contents, said in cases:
            with self.subTest(case):
                if contents is None:
                    shutil.copy(mapped_library("libm.so"), self.library)
                else:
                    with open(self.library, "wb") as file:
                        file.write(contents)
                terminal = pty_harness.Pty([e2e.executable("face")], self.environment())
                self.addCleanup(terminal.close)
                terminal.wait_for(lambda: b"exit? " in terminal.output, "face's prompt")
                terminal.send(b"\r")
                self.assertEqual(terminal.wait_exit(), 0, terminal.output)
                lines = [text for text in terminal.output.decode().splitlines()
                         if "chafa" in text]
                self.assertEqual(len(lines), 1, terminal.output)
                # After the window's refusal, which is told with it.
                self.assertIn("face: no window could be opened (", lines[0])
                self.assertIn(", and the terminal's pictures need libchafa (" + said, lines[0])
                self.assertTrue(lines[0].endswith("); the picture is not shown"), lines[0])
                self.assertNotIn(b"\x1b[?1049h", terminal.output)


if __name__ == "__main__":
    e2e.main()
