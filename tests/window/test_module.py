"""End-to-end tests of the window's library, libsixteen-window.so, as a program's executable
finds it: beside itself, or where an installation puts it; missing or broken, the window refused
in one line and the next back end used, and the tones on the bell.

python3 test_module.py BIN-DIRECTORY [unittest options]"""

import os
import shutil
import subprocess
import time
import unittest

import e2e
import pty_harness  # beside png_reader, which e2e finds

MODULE = "libsixteen-window.so"
# Where an installation puts the library from its commands' folder, as the build tree says.
FROM_BIN = os.environ.get("SIXTEEN_MODULE_FROM_BIN", "../lib/sixteen")


class ModuleTest(unittest.TestCase):
    def setUp(self):
        self.tmp = self.enterContext(e2e.TempDir())
        self.bin = os.path.join(self.tmp, "bin")
        os.mkdir(self.bin)

    def copy(self, program):
        """The program's executable alone in a folder of its own."""
        path = os.path.join(self.bin, program)
        shutil.copy(e2e.executable(program), path)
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


if __name__ == "__main__":
    e2e.main()
