"""The real executables under valgrind: face in a window on a private Xvfb, greeting on a
pseudo-terminal, and face's picture drawn in a pseudo-terminal.

python3 real.py BIN-DIR LOG-DIR VALGRIND-ARGS...

One line a run; the status is 1 when any of them has a memory error or a leak (valgrind's
--error-exitcode, 99) or does not end as it should. Each waits for what it answers, never for a
time: the window's title before its key, the prompt before the text typed.
"""

import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
BIN, LOGS, VALGRIND = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3:]
sys.path.insert(0, os.path.join(here, "..", "window"))
import e2e  # noqa: E402

sys.path.insert(0, os.path.join(here, ".."))
import pty_harness  # noqa: E402

TIMEOUT = 120  # seconds for an answer: valgrind runs a program some 20 to 50 times slower


def under_valgrind(name, log):
    return ["valgrind", f"--log-file={os.path.join(LOGS, log + '.log')}", *VALGRIND,
            os.path.join(BIN, name)]


def window_face():
    x = e2e.Xvfb()
    try:
        process = e2e.subprocess.Popen(under_valgrind("face", "window-face"), env=x.env(SDL_AUDIODRIVER="dummy"),
                                       stdin=e2e.subprocess.DEVNULL,
                                       stdout=e2e.subprocess.DEVNULL,
                                       stderr=e2e.subprocess.DEVNULL)
        try:
            window = x.find_window("face", timeout=TIMEOUT)
            x.type_keys(window, "Return")
            return process.wait(TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    finally:
        x.stop()


def on_terminal(name, log, steps, **options):
    terminal = pty_harness.Terminal(under_valgrind(name, log), timeout=TIMEOUT, **options)
    try:
        for wait, keys in steps:
            wait(terminal)
            terminal.send(keys)
        return terminal.wait_exit()
    finally:
        terminal.close()


def terminal_greeting():
    return on_terminal("greeting", "terminal-greeting", [
        (lambda t: t.wait_cursor_line("который час?"), b"18\r"),
        (lambda t: t.wait_cursor_line("press enter to exit. exit?"), b"\r"),
    ], env=pty_harness.terminal_environment(LANG="C.UTF-8"))


def terminal_picture():
    return on_terminal("face", "terminal-face", [
        (lambda t: t.wait_picture_prompt(), b"\r"),
    ], columns=120, rows=40, env=pty_harness.terminal_environment(TERM="xterm-256color", COLORTERM="truecolor"))


failed = 0
for name, run in [("face in a window", window_face), ("greeting on a terminal", terminal_greeting),
                  ("face's picture on a terminal", terminal_picture)]:
    started = time.monotonic()
    try:
        status, why = run(), ""
    except Exception as error:  # noqa: BLE001: any failure is this run's
        status, why = None, f": {error}".splitlines()[0]
    took = time.monotonic() - started
    if status == 0:
        print(f"memcheck {name}: clean ({took:.0f} s)")
    else:
        failed = 1
        said = "memory errors or leaks" if status == 99 else f"status {status}{why}"
        print(f"memcheck {name}: {said}")
sys.exit(failed)
