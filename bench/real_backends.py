"""Figures of the real back ends: the window under a private X server (Xvfb) and the terminal in
a pseudo-terminal, measured with the programs' executables and bench/backend_probe.

    python3 bench/real_backends.py BIN-DIRECTORY

- rings' drawing in a window against the headless back end (the probe, from the graphics
  screen's first frame to the exit prompt), runs taken in turn;
- the time from starting a program to its window's first frame;
- how late a pause of one tick ends after the tick boundary, in a window and without one;
- the processor time a program takes while it waits 10 s at its prompt: face in a window,
  guess in a terminal;
- for a window of 1280x960 and one of 2560x1920: bars' processor time over 10 s of its run,
  and the time from a key sent to face's prompt to its echo in the window (XTest, as xdotool
  sends keys, from this script so that starting xdotool is not counted).

    python3 bench/real_backends.py BIN-DIRECTORY sizes    only the figures of the two windows
"""

import ctypes
import os
import pty
import select
import signal
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "window"))
import e2e  # noqa: E402  (the window tests' X server and helpers)

RUNS = 11
IDLE_SECONDS = 10
KEYS = 30
# A window of each size opens at that size (the largest whole scale of 640x480 that fits) on a
# screen of the size beside it.
WINDOWS = {(1280, 960): "1280x1024x24", (2560, 1920): "2600x2000x24"}


def probe(bin_dir, env, *args):
    """The probe's figures: {name: [values]}."""
    done = subprocess.run([os.path.join(bin_dir, "backend_probe"), *args], env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise RuntimeError(f"backend_probe {' '.join(args)}: status {done.returncode}: "
                           f"{done.stderr.strip()}")
    figures = {}
    for line in done.stdout.splitlines():
        name, *values = line.split()
        figures[name] = [float(v) for v in values]
    return figures


def with_backend(env, backend):
    env = dict(env)
    env["SIXTEEN_BACKEND"] = backend
    return env


def drawing(bin_dir, x):
    window, headless = [], []
    for _ in range(RUNS):
        window += probe(bin_dir, x.env(), "draw", "rings")["drawing_ms"]
        headless += probe(bin_dir, with_backend(x.env(), "headless"), "draw", "rings")["drawing_ms"]
    return statistics.median(window), statistics.median(headless)


def first_frame(bin_dir, x):
    times = []
    for _ in range(RUNS):
        start = time.monotonic_ns()
        shown = probe(bin_dir, x.env(), "first-frame")["first_frame_ns"][0]
        times.append((shown - start) / 1e6)
    return statistics.median(times), min(times), max(times)


def pauses(bin_dir, env, results, key):
    late = probe(bin_dir, env, "pauses")["lateness_us"]
    results[key] = (statistics.median(late) / 1000, max(late) / 1000)


def idle_window(bin_dir, x, results):
    """face waiting at its prompt in a window."""
    process = subprocess.Popen([e2e.executable("face")], env=x.env(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = x.find_window("face")
        time.sleep(1)  # its picture is drawn; it waits at "exit? "
        results["face"] = (cpu_share(process.pid),)
        x.type_keys(window, "Return")
        process.wait(10)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def idle_terminal(bin_dir, results):
    """guess waiting at its prompt in a pseudo-terminal."""
    master, slave = pty.openpty()
    env = e2e.clean_environment(TERM="xterm", SIXTEEN_BACKEND="terminal")
    process = subprocess.Popen([e2e.executable("guess")], env=env, stdin=slave, stdout=slave,
                               stderr=slave, start_new_session=True)
    os.close(slave)
    try:
        shown, deadline = b"", time.monotonic() + 20
        while b"? " not in shown and time.monotonic() < deadline:
            if select.select([master], [], [], 0.5)[0]:
                shown += os.read(master, 4096)
        if b"? " not in shown:
            raise RuntimeError(f"guess showed no prompt: {shown!r}")
        results["guess"] = (cpu_share(process.pid),)
        process.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 10
        while process.poll() is None and time.monotonic() < deadline:
            if select.select([master], [], [], 0.2)[0]:
                try:
                    os.read(master, 4096)
                except OSError:
                    break
        process.wait(10)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(master)


def cpu_share(pid):
    """Per cent of one core the process uses over IDLE_SECONDS."""
    cpu, wall = e2e.process_cpu_seconds(pid), time.monotonic()
    time.sleep(IDLE_SECONDS)
    return 100 * (e2e.process_cpu_seconds(pid) - cpu) / (time.monotonic() - wall)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


class XClient:
    """Keys through XTest and small grabs of a window, straight from libX11 and libXtst."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                       ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                       ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        for _ in range(50):  # a loaded server may turn a client away for a moment
            self.display = self.x11.XOpenDisplay(display.encode())
            if self.display:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError(f"cannot open the display {display}")

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def grab(self, window, x, y, width, height):
        image = self.x11.XGetImage(self.display, window, x, y, width, height, 0xFFFFFFFF, 2)
        if not image:
            raise RuntimeError("XGetImage failed")
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * height)
        self.x11.XDestroyImage(image)
        return data

    def key(self, name):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)


def bars_cpu(x):
    """Per cent of a core bars takes over IDLE_SECONDS of its run (it runs some 35 s)."""
    process = subprocess.Popen([e2e.executable("bars")], env=x.env(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        x.find_window("bars")
        time.sleep(1)
        return cpu_share(process.pid)
    finally:
        process.kill()
        process.wait()


def key_to_screen(x, size):
    """Milliseconds from a key sent to face's prompt to its echo in the window, KEYS times."""
    process = subprocess.Popen([e2e.executable("face")], env=x.env(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    client = XClient(x.display)
    try:
        window = x.find_window("face")
        x.tool("xdotool", "windowfocus", "--sync", str(window))
        # The prompt's text row: 20 of its 80 cells, one of its 30 rows.
        area = (0, 0, size[0] // 4, size[1] // 30)
        # The prompt is shown once the row is the same in two grabs a while apart.
        shown, deadline = None, time.monotonic() + 30
        while time.monotonic() < deadline:
            time.sleep(0.5)
            now = client.grab(window, *area)
            if now == shown and any(now):
                break
            shown = now
        else:
            raise RuntimeError("face showed no prompt")

        def wait(done, what):
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                now = client.grab(window, *area)
                if done(now):
                    return now
            raise RuntimeError(f"{what} in the {size[0]}x{size[1]} window")

        times = []
        for _ in range(KEYS):
            start = time.monotonic_ns()
            client.key("1")
            wait(lambda now: now != shown, "the key's echo did not show")
            times.append((time.monotonic_ns() - start) / 1e6)
            client.key("BackSpace")
            wait(lambda now: now == shown, "the prompt did not come back after Backspace")
        return statistics.median(times), max(times)
    finally:
        client.close()
        process.kill()
        process.wait()


def window_sizes():
    """{(width, height): (bars' CPU %, key-to-screen median ms, worst ms)}"""
    figures, usual = {}, e2e.SCREEN
    try:
        for size, screen in WINDOWS.items():
            e2e.SCREEN = screen
            x = e2e.Xvfb()
            try:
                figures[size] = (bars_cpu(x), *key_to_screen(x, size))
            finally:
                x.stop()
    finally:
        e2e.SCREEN = usual
    return figures


def print_window_sizes(figures):
    for (width, height), (cpu, median, worst) in figures.items():
        print(f"- a {width}x{height} window: bars {cpu:.2f} % of a core over {IDLE_SECONDS} s; "
              f"key to screen {median:.2f} ms median, {worst:.2f} ms worst of {KEYS}")


def main():
    if len(sys.argv) not in (2, 3) or len(sys.argv) == 3 and sys.argv[2] != "sizes":
        sys.exit(f"usage: {sys.argv[0]} BIN-DIRECTORY [sizes]")
    bin_dir = os.path.abspath(sys.argv[1])
    e2e.BIN = bin_dir
    if len(sys.argv) == 3:
        print("Windows of two sizes (Xvfb):")
        print_window_sizes(window_sizes())
        return
    try:
        x = e2e.Xvfb()
    except Exception as error:  # no Xvfb: nothing to measure here
        print(f"real back ends: not measured ({error})")
        return
    try:
        window_ms, headless_ms = drawing(bin_dir, x)
        frame_ms, frame_min, frame_max = first_frame(bin_dir, x)
        # The waits side by side: none of them keeps a processor busy.
        results = {}
        jobs = [threading.Thread(target=pauses,
                                 args=(bin_dir, dict(x.env(), WITH_SCREEN="1"), results,
                                       "window")),
                threading.Thread(target=pauses,
                                 args=(bin_dir, with_backend(x.env(), "terminal"), results,
                                       "no window")),
                threading.Thread(target=idle_window, args=(bin_dir, x, results)),
                threading.Thread(target=idle_terminal, args=(bin_dir, results))]
        for job in jobs:
            job.start()
        for job in jobs:
            job.join()
    finally:
        x.stop()
    sizes = window_sizes()

    def figure(key, form):
        return form.format(*results[key]) if key in results else "not measured"

    print(f"Real back ends (Xvfb {e2e.SCREEN}, a window of {e2e.WINDOW_SIZE[0]}x"
          f"{e2e.WINDOW_SIZE[1]}; medians of {RUNS} runs):")
    print(f"- rings' drawing: {window_ms:.2f} ms in a window, {headless_ms:.2f} ms headless, "
          f"{window_ms / headless_ms:.2f}x (target 1.2x)")
    print(f"- start to the first frame in a window: {frame_ms:.0f} ms "
          f"({frame_min:.0f} to {frame_max:.0f}) (target 150 ms)")
    print("- a pause's end after its tick boundary, median and worst of 100: "
          f"{figure('window', '{:.2f} and {:.2f} ms')} in a window, "
          f"{figure('no window', '{:.2f} and {:.2f} ms')} without (target 2 ms)")
    print(f"- processor time while waiting {IDLE_SECONDS} s at the prompt: "
          f"{figure('face', '{:.2f} %')} of a core for face in a window, "
          f"{figure('guess', '{:.2f} %')} for guess in a terminal (target 0.5 %)")
    print_window_sizes(sizes)


if __name__ == "__main__":
    main()
