"""What the end-to-end tests of the window and the speaker share: a private X server, the
programs' executables, screenshots and the headless tool's pictures, all with the standard
library and Debian's X tools (Xvfb, xdotool, xwd)."""

import ctypes
import datetime
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import constants  # noqa: E402
from png_reader import Png  # noqa: E402

SKIPPED = 77  # the exit status CTest is told means "skipped"
PR_SET_PDEATHSIG = 1

# Set by main(): the directory of the executables, and the numbers the build wrote there
# (tests/constants.py): the tick rate, the ticks of a day, the speaker's samples a second.
BIN = ""
TICKS_PER_SECOND = TICKS_PER_DAY = SAMPLE_RATE = None

# The 4:3 area every mode fills, at the scale the window opens with on a 1280x1024 screen.
WINDOW_SIZE = (1280, 960)
SCREEN = "1280x1024x24"
MODES = {7: (320, 200, 8), 9: (640, 350, 14), 12: (640, 480, 16)}  # width, height, cell height


def main():
    """python3 test_X.py BIN-DIRECTORY [unittest options]"""
    global BIN, TICKS_PER_SECOND, TICKS_PER_DAY, SAMPLE_RATE
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} BIN-DIRECTORY [unittest options]")
    BIN = os.path.abspath(sys.argv.pop(1))
    numbers = constants.load(BIN)
    TICKS_PER_SECOND, TICKS_PER_DAY = numbers["ticksPerSecond"], numbers["ticksPerDay"]
    SAMPLE_RATE = numbers["tone"]["sampleRate"]
    program = unittest.main(exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    # A class whose X server cannot start is skipped whole, before any of its tests run.
    if result.skipped and len(result.skipped) >= result.testsRun:
        sys.exit(SKIPPED)


def executable(name):
    return os.path.join(BIN, name)


def clean_environment(**extra):
    """The test's environment without any display or audio choice of the caller's."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SIXTEEN_BACKEND")
           and not k.startswith("SDL_")}
    env.update(extra)
    return env


def tick_now():
    """The tick count the real clock gives now."""
    now = datetime.datetime.now()
    midnight = now.replace(hour=0, minute=0, second=0, microsecond=0)
    return int((now - midnight).total_seconds() * TICKS_PER_SECOND) % TICKS_PER_DAY


def require_tools(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise AssertionError(f"missing {', '.join(missing)}: install Debian's xdotool and "
                             "x11-apps (scripts/setup.sh lists them)")


def end_with_parent():
    """In a child, before it runs: SIGTERM once the test's process is gone, however it went
    (interrupted, or ended at CTest's timeout)."""
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Xvfb:
    """A private X server on a display number it chooses itself, stopped by its process id."""

    def __init__(self):
        if shutil.which("Xvfb") is None:
            raise unittest.SkipTest("Xvfb is not installed (Debian package xvfb): "
                                    "the window tests need it")
        require_tools("xdotool", "xwd")
        read_end, write_end = os.pipe()
        # -noreset: by default the server starts afresh each time its last client leaves, and on
        # a busy machine a client that connects meanwhile may be refused.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=end_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.stop()
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number.strip().decode()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def env(self, **extra):
        return clean_environment(DISPLAY=self.display, SIXTEEN_BACKEND="window",
                                 SDL_VIDEODRIVER="x11", **extra)

    def tool(self, *args, timeout=30):
        done = subprocess.run(list(args), env=self.env(), capture_output=True, timeout=timeout)
        if done.returncode != 0:
            raise AssertionError(f"{' '.join(args)}: status {done.returncode}: "
                                 f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout

    def find_window(self, title, timeout=30):
        """The id of the window whose title is `title` and then the window's keys, once it is
        shown: before, it is the program's still, and what is done to it may be undone as it
        opens."""
        out = self.tool("xdotool", "search", "--sync", "--onlyvisible", "--name",
                        f"^{title} - F", timeout=timeout)
        return int(out.split()[0])

    def type_keys(self, window, *keys):
        """xdotool key names (Return, BackSpace, ctrl+c...) sent to the focused window."""
        self.tool("xdotool", "windowfocus", "--sync", str(window))
        self.tool("xdotool", "key", "--delay", "20", *keys)

    def send(self, window, *steps):
        """Texts and lists of key names, typed in turn by one xdotool."""
        command = ["xdotool", "windowfocus", "--sync", str(window)]
        for step in steps:
            if isinstance(step, str):
                command += ["type", "--delay", "20", "--args", "1", "--", step]
            else:
                command += ["key", "--delay", "20", *step]
        self.tool(*command)

    def screenshot(self, window):
        return Xwd(self.tool("xwd", "-silent", "-id", str(window)))


class Picture:
    """Rows of RGB bytes."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def rgb(self, x, y):
        row = self.rows[y]
        return tuple(row[3 * x:3 * x + 3])

    def differences(self, other, shown=5):
        """How many pixels differ, and the first few of them."""
        if (self.width, self.height) != (other.width, other.height):
            return self.width * self.height, [f"size {self.width}x{self.height} vs "
                                              f"{other.width}x{other.height}"]
        count, first = 0, []
        for y, (a, b) in enumerate(zip(self.rows, other.rows)):
            if a == b:
                continue
            for x in range(self.width):
                if a[3 * x:3 * x + 3] != b[3 * x:3 * x + 3]:
                    count += 1
                    if len(first) < shown:
                        first.append(f"({x}, {y}): {self.rgb(x, y)} vs {other.rgb(x, y)}")
        return count, first


class Xwd(Picture):
    """An X window dump of a TrueColor window (xwd's file format, version 7)."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        (header_size, version, pixmap_format, _, width, height, _, byte_order, _, _, _,
         bits_per_pixel, bytes_per_line, visual_class, red_mask, green_mask, blue_mask,
         _, _, colours) = fields[:20]
        if version != 7 or pixmap_format != 2 or visual_class not in (4, 5) \
                or bits_per_pixel not in (24, 32):
            raise ValueError(f"xwd: version {version}, format {pixmap_format}, visual "
                             f"{visual_class}, {bits_per_pixel} bits a pixel is not read here")
        start = header_size + 12 * colours
        step = bits_per_pixel // 8
        order = "little" if byte_order == 0 else "big"
        shifts = [(mask, (mask & -mask).bit_length() - 1) for mask in
                  (red_mask, green_mask, blue_mask)]
        # The usual layout, 8 bits a colour in whole bytes, is taken apart by slicing.
        byte_at = {}
        for mask, shift in shifts:
            if mask >> shift == 0xFF and shift % 8 == 0:
                at = shift // 8
                byte_at[mask] = at if order == "little" else step - 1 - at
        rows = []
        for y in range(height):
            raw = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
            row = bytearray(3 * width)
            if len(byte_at) == 3:
                for channel, (mask, _) in enumerate(shifts):
                    row[channel::3] = raw[byte_at[mask]::step]
            else:
                for x in range(width):
                    value = int.from_bytes(raw[x * step:(x + 1) * step], order)
                    for channel, (mask, shift) in enumerate(shifts):
                        row[3 * x + channel] = (value & mask) >> shift
            rows.append(bytes(row))
        super().__init__(width, height, rows)


class IndexedPng:
    """A palette PNG as the headless tool writes it: colour indices and the palette."""

    def __init__(self, path):
        png = Png(path)
        self.width, self.height = png.width, png.height
        self.palette = [bytes(colour) for colour in png.palette]
        self.indices = [list(png.pixels[y * png.width:(y + 1) * png.width])
                        for y in range(png.height)]

    def invert_cell(self, row, column, cell_height):
        """The input cursor: each pixel of the text cell exclusive-or 15."""
        for y in range((row - 1) * cell_height, row * cell_height):
            for x in range((column - 1) * 8, column * 8):
                self.indices[y][x] ^= 15

    def scaled(self, width, height):
        """The picture as the window shows it at `width` by `height`: the 4:3 area centred,
        each window pixel the picture's pixel under its centre, black around."""
        if width * 3 > height * 4:
            area_h, area_w = height, (height * 4 + 1) // 3
        else:
            area_w, area_h = width, (width * 3 + 2) // 4
        left, top = (width - area_w) // 2, (height - area_h) // 2
        columns = [((x - left) * 2 + 1) * self.width // (2 * area_w)
                   for x in range(left, left + area_w)]
        black = b"\0\0\0"
        rows, cache = [], {}
        for y in range(height):
            if not top <= y < top + area_h:
                rows.append(black * width)
                continue
            source = ((y - top) * 2 + 1) * self.height // (2 * area_h)
            if source not in cache:
                line = self.indices[source]
                cache[source] = (black * left + b"".join(self.palette[line[c]] for c in columns)
                                 + black * (width - left - area_w))
            rows.append(cache[source])
        return Picture(width, height, rows)


def headless_picture(program, *args, tmp):
    """The headless tool's picture of `program` (keys {enter}), and its trace."""
    png, trace = os.path.join(tmp, f"{program}.png"), os.path.join(tmp, f"{program}.trace")
    done = subprocess.run([executable("headless"), program, "--keys", "{enter}", "--screen", png,
                           "--trace", trace, *args], capture_output=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"headless {program}: {done.stderr.decode(errors='replace')}")
    with open(trace, encoding="utf-8") as file:
        return IndexedPng(png), file.read().splitlines()


def process_cpu_seconds(pid):
    """User and system time the process has used."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class TempDir:
    def __enter__(self):
        self.dir = tempfile.TemporaryDirectory()
        return self.dir.name

    def __exit__(self, *exc):
        self.dir.cleanup()
