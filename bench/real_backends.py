"""Figures of the real back ends: the window under a private X server (Xvfb) and the terminal in
a pseudo-terminal, measured with the programs' executables and bench/backend_probe.

    python3 bench/real_backends.py BIN-DIRECTORY

- rings' drawing in a window against the headless back end (the probe, from the graphics
  screen's first frame to the exit prompt), runs taken in turn;
- the time from starting a program to its window's first frame;
- how late a pause of one tick ends after the tick boundary, in a window and without one;
- the processor time a program takes while it waits 10 s at its prompt: face in a window,
  guess in a terminal.
"""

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


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} BIN-DIRECTORY")
    bin_dir = os.path.abspath(sys.argv[1])
    e2e.BIN = bin_dir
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


if __name__ == "__main__":
    main()
