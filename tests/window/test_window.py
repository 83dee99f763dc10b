"""End-to-end tests of the window back end: the programs in a window of a private X server,
typed at with xdotool, screenshot with xwd and compared with the headless tool's pictures.

python3 test_window.py BIN-DIRECTORY [unittest options]"""

import subprocess
import time
import unittest

import e2e

ENTER = "Return"


class Running:
    """A program started in the window; killed by its process id if a test leaves it running."""

    def __init__(self, test, command, env, cwd=None):
        self.process = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        test.addCleanup(self.kill)

    def finish(self, timeout=30):
        """Exit status, standard output and standard error, once it has ended."""
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out.decode(errors="replace"), err.decode(errors="replace")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


class TickPictures:
    """rings seeds its random numbers from the clock as its window opens: its picture is that of
    one of the ticks from just before its start to the moment it is shown. These are the pictures
    of those ticks, each made once by `make` from the tick, the earliest first."""

    def __init__(self, test, make, timeout=60):
        self.test, self.make = test, make
        self.started = time.monotonic()
        self.deadline = self.started + timeout
        self.first = e2e.tick_now() - 1
        self.pictures = []

    def tick_of(self, matches, what):
        """The earliest tick up to now whose picture `matches`, or None. Fails, saying `what`
        shows none of them, once the deadline has passed, before the next picture is made."""
        # Counted on from the start, not read again from the clock, so that midnight ends no range.
        count = 3 + int((time.monotonic() - self.started) * e2e.TICKS_PER_SECOND)
        for i in range(count):
            if i == len(self.pictures):
                self.check(what)
                self.pictures.append(self.make((self.first + i) % e2e.TICKS_PER_DAY))
            if matches(self.pictures[i]):
                return self.first + i
        self.check(what)
        return None

    def check(self, what):
        if time.monotonic() > self.deadline:
            self.test.fail(f"{what} the picture of none of the ticks {self.tried()}")

    def tried(self):
        return f"{self.first}..{self.first + len(self.pictures) - 1}"


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = e2e.Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def setUp(self):
        self.tmp = self.enterContext(e2e.TempDir())

    def start(self, program, *args, **env):
        return Running(self, [e2e.executable(program), *args], self.x.env(**env))

    def wait_for_picture(self, window, expected, timeout=60):
        """Screenshots until one equals a picture of `expected`; its index. Fails with the
        differences from the first when none comes."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.x.screenshot(window)
            for i, picture in enumerate(expected):
                if shot.rows == picture.rows:
                    return i
            if time.monotonic() > deadline:
                break
            time.sleep(0.1)
        count, first = shot.differences(expected[0])
        self.fail(f"the window does not show the headless picture: {count} pixels differ, "
                  f"first {', '.join(first)}")

    def indexed(self, program, mode, prompt, *args):
        """The headless tool's picture, as the window shows it while the program waits."""
        png, _ = e2e.headless_picture(program, *args, tmp=self.tmp)
        width, height, cell = e2e.MODES[mode]
        self.assertEqual((png.width, png.height), (width, height))
        # The cell after the prompt shows the input cursor.
        png.invert_cell(1, len(prompt) + 3, cell)
        return png

    def expected(self, program, mode, prompt, *args):
        return self.indexed(program, mode, prompt, *args).scaled(*e2e.WINDOW_SIZE)

    def still_screenshot(self, window, timeout=30):
        """A screenshot of the window once two taken a moment apart are the same."""
        deadline = time.monotonic() + timeout
        shot = self.x.screenshot(window)
        while True:
            time.sleep(0.3)
            again = self.x.screenshot(window)
            if again.rows == shot.rows:
                return shot
            if time.monotonic() > deadline:
                self.fail(f"the window did not keep still for 0.3 s in {timeout:.0f} s")
            shot = again

    def assert_ends(self, running, status, timeout=30):
        code, out, err = running.finish(timeout)
        self.assertEqual(code, status, f"standard error: {err}")
        self.assertEqual(err, "")
        return out


class PictureTest(WindowTest):
    """The window shows the picture the headless tool draws, scaled to the 4:3 area."""

    def test_face_mode_12(self):
        expected = self.expected("face", 12, "exit")
        running = self.start("face")
        window = self.x.find_window("face")
        shot = self.x.screenshot(window)
        self.assertEqual((shot.width, shot.height), e2e.WINDOW_SIZE,
                         "the window opens at twice the 640x480 area on a 1280x1024 screen")
        self.wait_for_picture(window, [expected])
        self.x.type_keys(window, ENTER)
        self.assertEqual(self.assert_ends(running, 0), "")

    def test_resized_window_keeps_4_to_3_in_black(self):
        picture = self.indexed("face", 12, "exit")
        running = self.start("face")
        window = self.x.find_window("face")
        self.wait_for_picture(window, [picture.scaled(*e2e.WINDOW_SIZE)])
        # Bands above and below, then at the sides; at whole scales the pixels are exact.
        for width, height in ((640, 600), (700, 480), (640, 960)):
            self.x.tool("xdotool", "windowsize", "--sync", str(window), str(width), str(height))
            self.wait_for_picture(window, [picture.scaled(width, height)], timeout=20)
        self.x.type_keys(window, ENTER)
        self.assert_ends(running, 0)

    def test_stars_mode_7(self):
        expected = self.expected("stars", 7, "")
        running = self.start("stars")
        window = self.x.find_window("stars")
        self.wait_for_picture(window, [expected])
        self.x.type_keys(window, "KP_Enter")
        self.assert_ends(running, 0)

    def test_rings_mode_9(self):
        # The earliest ticks are tried first; a loaded machine may need later ones.
        ticks = TickPictures(self, lambda tick: self.expected("rings", 9, "exit", "--start-tick",
                                                              str(tick)))
        running = self.start("rings")
        window = self.x.find_window("rings")
        while True:
            shot = self.still_screenshot(window, max(0, ticks.deadline - time.monotonic()))
            if ticks.tick_of(lambda p: shot.rows == p.rows, "the window shows") is not None:
                break
        self.x.type_keys(window, ENTER)
        self.assert_ends(running, 0)

    def test_mode_9_circle_is_round(self):
        # A circle of radius 100 in the middle of mode 9: 100 pixels each way across, 73 up and
        # down, on pixels taller than wide.
        running = self.start("window_probe", "circle")
        window = self.x.find_window("probe")
        centre_x, centre_y = self.window_centre(319, 174)
        white = (255, 255, 255)
        deadline = time.monotonic() + 60
        while True:
            shot = self.x.screenshot(window)
            row = [x for x in range(shot.width) if shot.rgb(x, round(centre_y)) == white]
            column = [y for y in range(shot.height) if shot.rgb(round(centre_x), y) == white]
            if row and column or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertTrue(row and column, "no circle in the window")
        # From the centre to the middle of the outline at each end, in window pixels.
        radii = {
            "left": centre_x - (row[0] + self.run_end(row, 0)) / 2,
            "right": (row[-1] + self.run_start(row, len(row) - 1)) / 2 - centre_x,
            "up": centre_y - (column[0] + self.run_end(column, 0)) / 2,
            "down": (column[-1] + self.run_start(column, len(column) - 1)) / 2 - centre_y,
        }
        pixel = e2e.WINDOW_SIZE[0] / 640  # one pixel of the picture, across
        for name, radius in radii.items():
            self.assertLessEqual(abs(radius - 100 * pixel), pixel,
                                 f"{name}: {radius} window pixels, not {100 * pixel} within one "
                                 f"pixel of the picture ({pixel}): {radii}")
        self.x.type_keys(window, ENTER)
        self.assert_ends(running, 0)

    @staticmethod
    def window_centre(x, y):
        """The middle of the window pixels that show pixel (x, y) of the mode 9 screen."""
        width, height = e2e.WINDOW_SIZE
        xs = [X for X in range(width) if (2 * X + 1) * 640 // (2 * width) == x]
        ys = [Y for Y in range(height) if (2 * Y + 1) * 350 // (2 * height) == y]
        return sum(xs) / len(xs), sum(ys) / len(ys)

    @staticmethod
    def run_end(values, at):
        """The last of the consecutive values from values[at] on."""
        while at + 1 < len(values) and values[at + 1] == values[at] + 1:
            at += 1
        return values[at]

    @staticmethod
    def run_start(values, at):
        """The first of the consecutive values up to values[at]."""
        while at > 0 and values[at - 1] == values[at] - 1:
            at -= 1
        return values[at]


class EndTest(WindowTest):
    """Closing the window or Ctrl+C in it ends the program at once, whatever it is doing."""

    def close(self, window):
        done = subprocess.run([e2e.executable("close_window"), str(window)], env=self.x.env(),
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_close_at_the_prompt(self):
        running = self.start("face")
        self.close(self.x.find_window("face"))
        self.assertEqual(self.assert_ends(running, 0), "")

    def test_close_during_a_pause(self):
        running = self.start("window_probe", "wait")  # a pause of a minute
        self.close(self.x.find_window("probe"))
        self.assert_ends(running, 0, timeout=20)

    def test_ctrl_c_at_the_prompt(self):
        running = self.start("face")
        self.x.type_keys(self.x.find_window("face"), "ctrl+c")
        self.assert_ends(running, 130)

    def test_ctrl_c_while_drawing(self):
        running = self.start("window_probe", "draw")  # circles without end
        window = self.x.find_window("probe")
        # Typed once the window shows the circles coming.
        deadline = time.monotonic() + 30
        while not any(any(row) for row in self.x.screenshot(window).rows):
            self.assertLess(time.monotonic(), deadline, "nothing drawn in the window")
        self.x.type_keys(window, "ctrl+c")
        self.assert_ends(running, 130, timeout=20)


class KeysTest(WindowTest):
    """Keys typed into the window reach the line editor in order, typed ahead or not."""

    def test_keys_typed_during_a_pause_are_kept(self):
        running = self.start("window_probe", "keys")  # a pause of 3 s, then three prompts
        window = self.x.find_window("probe")
        started = time.monotonic()
        self.x.send(window, "12", ["BackSpace"], "3", [ENTER], "45", ["Left"], "6", ["KP_Enter"],
                    "7", ["Escape"], "-8.5e1", [ENTER])
        typed_within = time.monotonic() - started
        out = self.assert_ends(running, 0)
        self.assertLess(typed_within, 3, "the keys were not all typed during the pause")
        self.assertEqual(out.split(), ["13", "46", "-85"])

    def test_keys_with_alt_or_ctrl_are_ignored(self):
        running = self.start("window_probe", "keys")
        window = self.x.find_window("probe")
        self.x.send(window, "2", ["alt+1"], [ENTER], "3", ["alt+BackSpace", "ctrl+a", "ctrl+4"],
                    [ENTER], "5", ["ctrl+BackSpace"], "6", [ENTER])
        self.assertEqual(self.assert_ends(running, 0).split(), ["2", "3", "56"])

    def test_backspace_repeats_while_held(self):
        running = self.start("window_probe", "keys")
        window = self.x.find_window("probe")
        self.x.send(window, "98765", [ENTER], "123456789")
        self.x.tool("xdotool", "keydown", "BackSpace")
        time.sleep(1.5)
        self.x.tool("xdotool", "keyup", "BackSpace")
        self.x.send(window, "5", [ENTER], "4", [ENTER])
        self.assertEqual(self.assert_ends(running, 0).split(), ["98765", "5", "4"])

    def test_no_cpu_while_waiting_for_a_key(self):
        running = self.start("face")
        window = self.x.find_window("face")
        expected = self.expected("face", 12, "exit")
        self.wait_for_picture(window, [expected])
        before = e2e.process_cpu_seconds(running.process.pid)
        time.sleep(2)
        used = e2e.process_cpu_seconds(running.process.pid) - before
        self.assertLess(used, 0.1, f"{used} s of CPU in 2 s at the prompt: the wait spins")
        self.x.type_keys(window, ENTER)
        self.assert_ends(running, 0)


class NoDisplayTest(unittest.TestCase):
    """Without a display a graphics program still runs to its end: one line says that no window
    opened, and the keys come from standard input."""

    def run_face(self, **env):
        return subprocess.run([e2e.executable("face")], env=e2e.clean_environment(**env),
                              input="\n", capture_output=True, text=True, timeout=60)

    def assert_notice(self, done):
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stderr.splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertTrue(lines[0].startswith("face: no window could be opened ("), lines[0])

    def test_no_display_named(self):
        self.assert_notice(self.run_face())

    def test_display_that_is_not_there(self):
        # SDL then falls back to a driver that shows nothing.
        self.assert_notice(self.run_face(DISPLAY=":65000"))

    def test_driver_that_shows_nothing(self):
        self.assert_notice(self.run_face(DISPLAY=":65000", SDL_VIDEODRIVER="offscreen"))

    def test_window_asked_for_without_a_display(self):
        done = self.run_face(SIXTEEN_BACKEND="window", SDL_VIDEODRIVER="x11")
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr, r"^face: set_screen_mode: no window: .+\n$")

    def test_display_that_could_not_be_opened_is_named(self):
        # Its value is shown escaped: a control character in it would act on the terminal.
        for display, shown in ((":65000", ":65000"), (":6\x1b5", ":6\\x1b5")):
            with self.subTest(display=display):
                done = self.run_face(SIXTEEN_BACKEND="window", DISPLAY=display)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, "face: set_screen_mode: no window: the display "
                                 f"{shown} (DISPLAY) could not be opened\n")


if __name__ == "__main__":
    e2e.main()
