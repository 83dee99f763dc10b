"""End-to-end tests of the picture's scaling in the window: by the largest whole factor that fits,
centred in black, at window sizes and in full screen; the window's minimum size; SIXTEEN_SCALE's
forms. Screenshots are compared with the headless tool's pictures scaled by whole blocks, and a
probe's pattern of pixels that all differ from their neighbours is measured column by column and
row by row.

python3 test_scale.py BIN-DIRECTORY [unittest options]"""

import subprocess
import time

import e2e
from test_window import WindowTest

ENTER = "Return"
FRAME_WIDTH = {7: 320, 9: 640, 12: 640}
FRAME_HEIGHT = {7: 200, 9: 350, 12: 480}


def whole_area(frame_width, width, height):
    """(x, y, w, h, k) of the picture with k, the largest whole factor that keeps 4:3 and fits,
    centred; None when not even k = 1 fits."""
    k = width // frame_width
    while k and (frame_width * k * 3 + 2) // 4 > height:
        k -= 1
    if k == 0:
        return None
    w = frame_width * k
    h = (w * 3 + 2) // 4
    return (width - w) // 2, (height - h) // 2, w, h, k


def row_map(frame_height, h):
    """The frame row each of the picture's `h` rows shows: the one under its centre."""
    return [(2 * y + 1) * frame_height // (2 * h) for y in range(h)]


def runs(values):
    """Lengths of the runs of equal consecutive values."""
    lengths = []
    for i, value in enumerate(values):
        if i and value == values[i - 1]:
            lengths[-1] += 1
        else:
            lengths.append(1)
    return lengths


def whole_picture(png, width, height, area):
    """`png` (an e2e.IndexedPng) as the window shows it at `width` by `height`: each frame pixel
    k columns wide, each frame row as many rows as the row rule gives, black around."""
    x0, y0, w, h, k = area
    black = b"\0\0\0"
    rows = [black * width] * height
    for y, source in enumerate(row_map(png.height, h)):
        line = png.indices[source]
        rows[y0 + y] = (black * x0 + b"".join(png.palette[line[x // k]] for x in range(w))
                        + black * (width - x0 - w))
    return e2e.Picture(width, height, rows)


class ScaleTest(WindowTest):
    SCREEN = "1920x1080x24"

    @classmethod
    def setUpClass(cls):
        cls.x = cls.server(cls.SCREEN)

    @staticmethod
    def server(screen):
        """An X server whose screen is `screen` (WIDTHxHEIGHTxDEPTH)."""
        # The screen's size is a setting of the harness's, read as the server starts.
        saved, e2e.SCREEN = e2e.SCREEN, screen
        try:
            return e2e.Xvfb()
        finally:
            e2e.SCREEN = saved

    def resize(self, window, width, height):
        """The window at `width` by `height`, wholly on the screen, where a screenshot sees it."""
        self.x.tool("xdotool", "windowmove", "--sync", str(window), "0", "0")
        self.x.tool("xdotool", "windowsize", "--sync", str(window), str(width), str(height))

    def geometry(self, window):
        out = self.x.tool("xdotool", "getwindowgeometry", "--shell", str(window)).decode()
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def wait_for_geometry(self, window, size, timeout=30):
        deadline = time.monotonic() + timeout
        while self.geometry(window) != size:
            if time.monotonic() > deadline:
                self.fail(f"the window is {self.geometry(window)}, not {size}")
            time.sleep(0.1)

    def assert_whole(self, window, png, size, timeout=30):
        """The window, once at `size`, shows `png` at the whole factor; returns its area."""
        area = whole_area(png.width, *size)
        self.assertIsNotNone(area)
        # The rule itself: no frame row lost, none more than a window row taller than another.
        heights = runs(row_map(png.height, area[3]))
        self.assertEqual(len(heights), png.height)
        self.assertLessEqual(max(heights) - min(heights), 1, heights)
        self.wait_for_picture(window, [whole_picture(png, *size, area)], timeout=timeout)
        return area

    def measure_pattern(self, window, mode, size, timeout=30):
        """The probe's pattern measured in a still screenshot: the picture's box (where the black
        borders end), every column's width and every row's height, all counted."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.still_screenshot(window)
            if (shot.width, shot.height) == size and shot.rgb(size[0] // 2, size[1] // 2) != (0, 0, 0):
                break
            if time.monotonic() > deadline:
                self.fail(f"no pattern at {size}: a screenshot of {shot.width}x{shot.height}")
        lit = [y for y in range(shot.height) if shot.rows[y].strip(b"\0")]
        top, bottom = lit[0], lit[-1] + 1
        row = shot.rows[top]
        left = (len(row) - len(row.lstrip(b"\0"))) // 3
        right = (len(row.rstrip(b"\0")) + 2) // 3
        for y in range(shot.height):
            if top <= y < bottom:
                line = shot.rows[y]
                self.assertEqual(line[:3 * left].strip(b"\0") + line[3 * right:].strip(b"\0"), b"",
                                 f"row {y}: not black beside the picture")
        middle_row = [shot.rgb(x, (top + bottom) // 2) for x in range(left, right)]
        middle_column = [shot.rgb((left + right) // 2, y) for y in range(top, bottom)]
        widths, heights = runs(middle_row), runs(middle_column)
        self.assertEqual(len(widths), FRAME_WIDTH[mode], "columns lost or merged")
        self.assertEqual(len(heights), FRAME_HEIGHT[mode], "rows lost or merged")
        self.assertEqual(len(set(widths)), 1, f"columns of different widths: {sorted(set(widths))}")
        self.assertLessEqual(max(heights) - min(heights), 1,
                             f"rows of heights {sorted(set(heights))}")
        return {"k": widths[0], "rows": sorted(set(heights)), "box": (left, top, right, bottom)}

    def close(self, window):
        done = subprocess.run([e2e.executable("close_window"), str(window)], env=self.x.env(),
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)


class WindowManager:
    """openbox on the test's X server, for what only a window manager does: full screen and the
    minimum size kept. Stopped by its process id."""

    def __init__(self, x):
        e2e.require_tools("openbox")
        self.x = x
        self.process = subprocess.Popen(["openbox"], env=x.env(), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        # It answers for the desktops once it manages the screen.
        while subprocess.run(["xdotool", "get_num_desktops"], env=x.env(),
                             capture_output=True).returncode != 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                raise AssertionError("openbox did not start")
            time.sleep(0.1)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class WholeScaleTest(ScaleTest):
    """Face, stars and the probe's pattern at window sizes between whole factors."""

    def test_face_mode_12(self):
        # 1000x500 was 1.04 times, 1366x768 1.6, 1920x1080 2.25 when the picture filled the window.
        png = self.indexed("face", 12, "exit")
        running = self.start("face")
        window = self.x.find_window("face")
        for size, factor in (((1000, 500), 1), ((1366, 768), 1), ((1920, 1080), 2),
                             ((1279, 1080), 1), ((1280, 960), 2)):
            with self.subTest(size=size):
                self.resize(window, *size)
                self.assertEqual(self.assert_whole(window, png, size)[4], factor)
        self.x.type_keys(window, ENTER)
        self.assert_ends(running, 0)

    def test_stars_mode_7(self):
        # 320 pixels across: the factor need not be even.
        png = self.indexed("stars", 7, "")
        running = self.start("stars")
        window = self.x.find_window("stars")
        for size, factor in (((1000, 750), 3), ((1366, 768), 3), ((1920, 1080), 4),
                             ((640, 480), 2)):
            with self.subTest(size=size):
                self.resize(window, *size)
                self.assertEqual(self.assert_whole(window, png, size)[4], factor)
        self.x.type_keys(window, "KP_Enter")
        self.assert_ends(running, 0)

    def test_pattern_measured(self):
        # After mode 7 in white, which at 1366x768 is larger than modes 9 and 12.
        for mode in (7, 9, 12):
            running = self.start("scale_probe", str(mode))
            window = self.x.find_window("scale")
            self.resize(window, 1366, 768)
            self.wait_for_colour(window, (683, 384), (255, 255, 255))
            self.x.type_keys(window, ENTER)
            for size in ((1366, 768), (640, 480), (1920, 1080), (1000, 500)):
                with self.subTest(mode=mode, size=size):
                    self.resize(window, *size)
                    x0, y0, w, h, k = whole_area(FRAME_WIDTH[mode], *size)
                    measured = self.measure_pattern(window, mode, size)
                    self.assertEqual(measured["k"], k)
                    self.assertEqual(measured["box"], (x0, y0, x0 + w, y0 + h))
            self.close(window)
            self.assert_ends(running, 0)

    def wait_for_colour(self, window, at, colour, timeout=30):
        deadline = time.monotonic() + timeout
        while self.x.screenshot(window).rgb(*at) != colour:
            if time.monotonic() > deadline:
                self.fail(f"{at} is not {colour}")
            time.sleep(0.1)


class FullScreenTest(ScaleTest):
    """F11 under a window manager on screens of 1920x1080 and 1366x768: the same rule."""

    def test_face_and_stars(self):
        for screen, face_k, stars_k in (("1920x1080", 2, 4), ("1366x768", 1, 3)):
            size = tuple(map(int, screen.split("x")))
            with self.subTest(screen=screen):
                self.x = self.server(screen + "x24")
                self.addCleanup(self.x.stop)
                manager = WindowManager(self.x)
                self.addCleanup(manager.stop)
                for program, mode, prompt, k, key in (("face", 12, "exit", face_k, ENTER),
                                                      ("stars", 7, "", stars_k, "KP_Enter")):
                    png = self.indexed(program, mode, prompt)
                    running = self.start(program)
                    window = self.x.find_window(program)
                    self.x.type_keys(window, "F11")
                    self.wait_for_geometry(window, size)
                    self.assertEqual(self.assert_whole(window, png, size)[4], k)
                    self.x.type_keys(window, key)
                    self.assert_ends(running, 0)


class MinimumSizeTest(ScaleTest):
    """The window asks for 640x480 at least, and a window manager keeps it so."""

    def test_cannot_be_made_smaller(self):
        manager = WindowManager(self.x)
        self.addCleanup(manager.stop)
        png = self.indexed("face", 12, "exit")
        running = self.start("face")
        window = self.x.find_window("face")
        for asked, kept in (((320, 240), (640, 480)), ((639, 600), (640, 600)),
                            ((1000, 479), (1000, 480))):
            with self.subTest(asked=asked):
                self.x.tool("xdotool", "windowsize", str(window), *map(str, asked))
                self.wait_for_geometry(window, kept)
                self.assert_whole(window, png, kept)
        self.x.type_keys(window, ENTER)
        self.assert_ends(running, 0)


def reduced_places(count, size):
    """The picture's pixel (of `size`) under the centre of each of the frame's `count`."""
    return [(2 * i + 1) * size // (2 * count) for i in range(count)]


class SmallWindowTest(ScaleTest):
    """Smaller than the mode's frame (no window manager keeps the minimum size here), the picture
    is the frame reduced: no lit pixel of it lost, each pixel a colour of its area; at 640x480
    again, the frame pixel for pixel."""

    def test_face_at_500x400(self):
        png = self.indexed("face", 12, "exit")
        running = self.start("face")
        window = self.x.find_window("face")
        size = (500, 400)
        x0, y0, w, h = 0, 12, 500, 375  # the 4:3 area filled
        self.resize(window, *size)
        self.wait_for_geometry(window, size)
        columns, rows = reduced_places(png.width, w), reduced_places(png.height, h)
        # Each picture pixel's area: the frame's pixels whose centres it holds.
        area_colours = [[set() for _ in range(w)] for _ in range(h)]
        for y, line in enumerate(png.indices):
            for x, index in enumerate(line):
                if index:
                    area_colours[rows[y]][columns[x]].add(png.palette[index])
        deadline = time.monotonic() + 30
        while True:
            shot = self.still_screenshot(window)
            lost = [(x, y) for y, line in enumerate(png.indices) for x, index in enumerate(line)
                    if index and shot.rgb(x0 + columns[x], y0 + rows[y]) == (0, 0, 0)]
            if (shot.width, shot.height) == size and not lost:
                break
            if time.monotonic() > deadline:
                self.fail(f"{len(lost)} lit pixels lost at {shot.width}x{shot.height}, first "
                          f"{lost[:5]}")
        for y in range(size[1]):
            for x in range(size[0]):
                colour = bytes(shot.rgb(x, y))
                inside = x0 <= x < x0 + w and y0 <= y < y0 + h
                allowed = area_colours[y - y0][x - x0] if inside else set()
                # Black where the area is background only, one of its colours where it is not.
                self.assertEqual(colour == b"\0\0\0", not allowed, (x, y))
                if allowed:
                    self.assertIn(colour, allowed, (x, y))
        # At the frame's size again: the frame itself, nothing of the reduced one left.
        self.resize(window, 640, 480)
        self.assert_whole(window, png, (640, 480))
        self.x.type_keys(window, ENTER)
        self.assert_ends(running, 0)


class ScaleSettingTest(ScaleTest):
    """SIXTEEN_SCALE=whole, fill or N; anything else is one line and status 2."""

    SCREEN = "1280x1024x24"

    def test_whole_and_fill(self):
        png = self.indexed("face", 12, "exit")
        size = (1000, 750)
        for value in ("whole", "fill"):
            with self.subTest(value):
                running = self.start("face", SIXTEEN_SCALE=value)
                window = self.x.find_window("face")
                self.resize(window, *size)
                if value == "whole":
                    self.assert_whole(window, png, size)
                else:
                    self.wait_for_picture(window, [png.scaled(*size)])
                self.x.type_keys(window, ENTER)
                self.assert_ends(running, 0)

    def test_fixed_factor(self):
        # The window opens at N times 640x480; larger, the picture stays at N; smaller than N
        # allows, it is the largest that fits.
        png = self.indexed("face", 12, "exit")
        for n, opening, resized, k in ((1, (640, 480), (1280, 960), 1),
                                       (2, (1280, 960), (1000, 750), 1)):
            with self.subTest(n=n):
                running = self.start("face", SIXTEEN_SCALE=str(n))
                window = self.x.find_window("face")
                self.wait_for_geometry(window, opening)
                self.assert_whole(window, png, opening)
                self.resize(window, *resized)
                self.wait_for_geometry(window, resized)
                x0, y0 = (resized[0] - 640 * k) // 2, (resized[1] - 480 * k) // 2
                self.wait_for_picture(window, [whole_picture(png, *resized,
                                                             (x0, y0, 640 * k, 480 * k, k))])
                self.x.type_keys(window, ENTER)
                self.assert_ends(running, 0)

    def test_factor_larger_than_the_desktop(self):
        # The window opens at the largest factor that fits, and one line says so.
        png = self.indexed("face", 12, "exit")
        running = self.start("face", SIXTEEN_SCALE="9")
        window = self.x.find_window("face")
        self.wait_for_geometry(window, (1280, 960))
        self.assert_whole(window, png, (1280, 960))
        self.x.type_keys(window, ENTER)
        code, out, err = running.finish()
        self.assertEqual((code, out), (0, ""), err)
        self.assertEqual(err, "face: SIXTEEN_SCALE=9 is larger than the desktop (1280x1024): "
                              "the window opens at 2 times 640x480\n")

    def test_unknown_value(self):
        # 10 fits no screen made; 25 is the largest SDL opens, 16000x12000.
        for value in ("big", "0", "1.5", "-2", "10", "25", "FILL"):
            with self.subTest(value):
                done = subprocess.run([e2e.executable("face")], input="\n", text=True,
                                      capture_output=True, timeout=60,
                                      env=self.x.env(SIXTEEN_SCALE=value))
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stderr,
                                 "face: SIXTEEN_SCALE must be whole, fill or a whole number "
                                 f"from 1 to 9, not \"{value}\"\n")
                self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    e2e.main()
