"""End-to-end tests of F12 and F9 in the window: the frame saved as a PNG of its own pixels and
a GIF recording in real time, compared with the headless tool's pictures of the same run.

python3 test_saving.py BIN-DIRECTORY [unittest options]"""

import os
import re
import select
import signal
import subprocess
import sys
import time
import unittest

import e2e
from test_window import Running, TickPictures, WindowTest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tool"))
from gif_reader import Gif  # noqa: E402

STAMP = r"\d{4}-\d\d-\d\d-\d{6}"


class SavingTest(WindowTest):
    def run_in(self, directory, program, x=None):
        return Running(self, [e2e.executable(program)], (x or self.x).env(), cwd=directory)

    def next_line(self, running, timeout=30):
        """The next line the program writes on standard error, as it comes."""
        line, stream = b"", running.process.stderr
        deadline = time.monotonic() + timeout
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([stream], [], [], left)[0]:
                self.fail(f"no line on standard error in {timeout} s: {line!r}")
            byte = os.read(stream.fileno(), 1)
            if not byte:
                self.fail(f"standard error ended: {line!r}")
            line += byte
        return line.decode(errors="replace")

    def wait_for_files(self, directory, extension, count, timeout=30):
        """The names of the `count` finished files of `extension` in `directory`, in the order
        made. A name is claimed as an empty file before the whole file is renamed over it."""
        deadline = time.monotonic() + timeout
        while True:
            names = sorted((n for n in os.listdir(directory) if n.endswith("." + extension)
                            and os.path.getsize(os.path.join(directory, n)) > 0),
                           key=lambda n: (len(n), n))
            if len(names) >= count or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(len(names), count, f"{directory}: {os.listdir(directory)}")
        return names

    def face_picture(self, typed=""):
        """face's picture as the window shows it while `typed` stands at its prompt."""
        png = self.headless_png("face", "--keys", typed + "{enter}")
        png.invert_cell(1, len("exit") + 3 + len(typed), e2e.MODES[12][2])
        return png

    def headless_png(self, program, *args):
        path = os.path.join(self.tmp, "headless.png")
        done = subprocess.run([e2e.executable("headless"), program, "--screen", path, *args],
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        return e2e.IndexedPng(path)


class ScreenshotTest(SavingTest):
    """F12: the frame's own pixels, named by program and time, never over another file."""

    def test_face_twice(self):
        expected = self.face_picture()
        work = self.enterContext(e2e.TempDir())
        running = self.run_in(work, "face")
        window = self.x.find_window("face")
        self.wait_for_picture(window, [expected.scaled(*e2e.WINDOW_SIZE)])
        self.x.type_keys(window, "F12", "F12")
        names = self.wait_for_files(work, "png", 2)
        self.x.type_keys(window, "Return")
        code, out, err = running.finish()
        self.assertEqual((code, out), (0, ""), err)
        # The second within the same second is -2; either way each is said as it is saved.
        first = re.fullmatch(rf"face-({STAMP})\.png", names[0])
        self.assertIsNotNone(first, names)
        self.assertRegex(names[1], rf"^face-({first.group(1)}-2|{STAMP})\.png$")
        self.assertEqual(err.splitlines(), [f"face: saved {n}" for n in names])
        for name in names:
            png = e2e.IndexedPng(os.path.join(work, name))
            self.assertEqual((png.width, png.height), (640, 480))
            self.assertEqual(png.indices, expected.indices, name)

    def test_mode_9_own_pixels(self):
        ticks = TickPictures(self, lambda tick: self.indexed("rings", 9, "exit", "--start-tick",
                                                             str(tick)).indices)
        work = self.enterContext(e2e.TempDir())
        running = self.run_in(work, "rings")
        window = self.x.find_window("rings")
        self.still_screenshot(window)
        self.x.type_keys(window, "F12")
        name, = self.wait_for_files(work, "png", 1)
        saved = e2e.IndexedPng(os.path.join(work, name))
        self.assertEqual((saved.width, saved.height), (640, 350))
        if ticks.tick_of(lambda indices: indices == saved.indices, "the PNG is") is None:
            self.fail(f"the PNG is the picture of none of the ticks {ticks.tried()}")
        self.x.type_keys(window, "Return")
        self.assertEqual(running.finish()[0], 0)

    def test_directory_not_written(self):
        # A directory removed under the program: neither file can be made, each says so in one
        # line as its key is pressed (the recording's at F9, so that no session is recorded in
        # vain, and none starts), and the program goes on to its normal end.
        work = self.enterContext(e2e.TempDir())
        gone = os.path.join(work, "gone")
        os.mkdir(gone)
        running = self.run_in(gone, "face")
        window = self.x.find_window("face")
        os.rmdir(gone)
        for key, extension in (("F12", "png"), ("F9", "gif")):
            with self.subTest(key):
                self.x.type_keys(window, key)
                self.assertRegex(self.next_line(running),
                                 rf"^face: cannot save face-{STAMP}\.{extension}: "
                                 "No such file or directory\n$")
        self.assertEqual(self.x.tool("xdotool", "getwindowname", str(window)),
                         b"face - F11 full screen, F12 picture, F9 record\n",
                         "a recording started")
        self.x.type_keys(window, "Return")
        code, out, err = running.finish()
        self.assertEqual((code, out, err), (0, "", ""))


class RecordingTest(SavingTest):
    """F9 to F9: the frames shown, in real time, with the same encoder as the tool's."""

    def test_keys_typed_while_recording(self):
        before, after = self.face_picture(), self.face_picture("12")
        work = self.enterContext(e2e.TempDir())
        running = self.run_in(work, "face")
        window = self.x.find_window("face")
        title = lambda: self.x.tool("xdotool", "getwindowname", str(window)).decode().rstrip("\n")
        # Its title says where the window's keys are.
        self.assertEqual(title(), "face - F11 full screen, F12 picture, F9 record")
        self.wait_for_picture(window, [before.scaled(*e2e.WINDOW_SIZE)])
        self.x.tool("xdotool", "windowfocus", "--sync", str(window))
        started = (time.monotonic(), self.x.tool("xdotool", "key", "F9"), time.monotonic())
        self.x.find_window("face - recording")
        self.assertEqual(title(), "face - recording - F9 stops it")
        self.x.tool("xdotool", "key", "--delay", "300", "1", "2")
        self.wait_for_picture(window, [after.scaled(*e2e.WINDOW_SIZE)])
        stopped = (time.monotonic(), self.x.tool("xdotool", "key", "F9"), time.monotonic())
        self.x.find_window("face")
        name, = self.wait_for_files(work, "gif", 1)
        self.x.type_keys(window, "Return")
        code, out, err = running.finish()
        self.assertEqual((code, out, err), (0, "", f"face: saved {name}\n"))
        self.assertRegex(name, rf"^face-{STAMP}\.gif$")

        gif = Gif(os.path.join(work, name))
        self.assertEqual((gif.width, gif.height), (640, 480))
        flat = [b"".join(bytes(r) for r in p.indices) for p in (before, after)]
        self.assertEqual(gif.frames[0][0], flat[0], "the first frame is the screen at F9")
        self.assertEqual(gif.frames[-1][0], flat[1], "the last frame is the screen at F9")
        self.assertGreaterEqual(len(gif.frames), 3, "the digits typed are frames of their own")
        seconds = sum(delay for _, delay in gif.frames) / 100
        shortest, longest = stopped[0] - started[2], stopped[2] - started[0]
        self.assertTrue(shortest - 0.1 <= seconds <= longest + 0.1,
                        f"{seconds} s of delays, {shortest:.3f} to {longest:.3f} s between F9s")

    def test_every_end_writes_it(self):
        # bars draws all the while: whatever ends it while it records, what was recorded is
        # written whole, up to the end, before the program's last line and status.
        def close(x, window, _):
            done = subprocess.run([e2e.executable("close_window"), str(window)], env=x.env(),
                                  capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)

        def signalled(number):
            return lambda x, window, running: running.process.send_signal(number)

        lost = "bars: the window's display was lost\n"
        cases = [
            ("window closed", close, 0, ""),
            ("ctrl+c in it", lambda x, window, _: x.type_keys(window, "ctrl+c"), 130, ""),
            ("SIGINT", signalled(signal.SIGINT), 130, ""),
            ("SIGTERM", signalled(signal.SIGTERM), 143, ""),
            ("SIGHUP", signalled(signal.SIGHUP), 129, ""),
            ("window killed", lambda x, window, _: x.tool("xdotool", "windowkill", str(window)),
             1, lost),
            ("server gone", lambda x, window, _: x.stop(), 1, lost),
        ]
        for case, end, status, last in cases:
            with self.subTest(case):
                x = self.x
                if status == 1:  # a server of its own, which goes
                    x = e2e.Xvfb()
                    self.addCleanup(x.stop)
                work = self.enterContext(e2e.TempDir())
                running = self.run_in(work, "bars", x)
                window = x.find_window("bars")
                x.tool("xdotool", "windowfocus", "--sync", str(window))
                started = time.monotonic()
                x.tool("xdotool", "key", "F9")
                x.find_window("bars - recording")
                recording = time.monotonic()  # it began before its title said so
                # Recorded until the bars have moved on, so that there are frames to lose.
                first = x.screenshot(window).rows
                while x.screenshot(window).rows == first:
                    self.assertLess(time.monotonic() - started, 30, "the bars do not move")
                    time.sleep(0.05)
                ending = time.monotonic()
                end(x, window, running)
                code, _, err = running.finish()
                ended = time.monotonic()
                names = [n for n in os.listdir(work) if n.endswith(".gif")]
                self.assertEqual(len(names), 1, (names, err))
                self.assertEqual((code, err), (status, f"bars: saved {names[0]}\n{last}"))
                gif = Gif(os.path.join(work, names[0]))
                self.assertGreaterEqual(len(gif.frames), 2)
                seconds = sum(delay for _, delay in gif.frames) / 100
                self.assertTrue(ending - recording - 0.1 <= seconds <= ended - started + 0.1,
                                f"{seconds} s of delays, at least {ending - recording:.3f} s "
                                f"recorded before the end came, {ended - started:.3f} s from "
                                "F9 to the program's end")


if __name__ == "__main__":
    e2e.main()
