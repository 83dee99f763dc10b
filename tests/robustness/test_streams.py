"""The text programs on standard streams that someone else set to non-blocking.

python3 test_streams.py BIN-DIR [unittest options]

A pipe's writer (or reader) may set O_NONBLOCK on the pipe the program shares with it. A read
that finds nothing yet, or a write that finds the pipe full, must then wait as on a blocking
pipe: the keys come when they come, and no byte of the output is lost.
"""

import fcntl
import os
import subprocess
import sys
import threading
import time
import unittest

if len(sys.argv) < 2:
    sys.exit("usage: test_streams.py BIN-DIR [unittest options]")
BIN = os.path.abspath(sys.argv.pop(1))
TIMEOUT = 30  # seconds for a run; generous, for sanitizer builds on a busy machine
F_SETPIPE_SZ = 1031
# The system calls a program waits for its streams in: read, poll, ppoll.
WAITING = {"0", "7", "271"}


def environment():
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SIXTEEN_BACKEND", "LANG", "LANGUAGE")
           and not k.startswith(("SDL_", "LC_"))}
    env.update(TERM="xterm", SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0")
    return env


def waiting(process):
    """Whether PROCESS has ended, or waits in the kernel for one of its streams."""
    if process.poll() is not None:
        return True
    try:
        with open(f"/proc/{process.pid}/syscall") as f:
            return f.read().split()[0] in WAITING
    except (OSError, IndexError):
        return process.poll() is not None


class Collector(threading.Thread):
    """Reads a descriptor to its end, in small reads; the text so far is at hand."""

    def __init__(self, fd):
        super().__init__(daemon=True)
        self.fd, self.data, self.changed = fd, b"", threading.Condition()

    def run(self):
        while chunk := os.read(self.fd, 256):
            with self.changed:
                self.data += chunk
                self.changed.notify_all()
        os.close(self.fd)

    def text(self):
        with self.changed:
            return self.data.decode(errors="replace")


class NonBlockingTest(unittest.TestCase):
    def start(self, name, stdin, stdout):
        process = subprocess.Popen([os.path.join(BIN, name)], env=environment(), stdin=stdin,
                                   stdout=stdout, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def until(self, what, condition):
        deadline = time.monotonic() + TIMEOUT
        while not condition():
            self.assertLess(time.monotonic(), deadline, f"no {what} in {TIMEOUT} s")
            time.sleep(0.01)

    def finish(self, process):
        try:
            stderr = process.communicate(timeout=TIMEOUT)[1].decode(errors="replace")
        except subprocess.TimeoutExpired:
            self.fail("the program hung")
        self.assertEqual(process.returncode, 0, stderr)
        self.assertEqual(stderr, "")

    def test_keys_from_a_non_blocking_pipe_come_slowly(self):
        # guess reads its keys while the writer is still to write them: each chunk goes once the
        # program waits at its next prompt with nothing to read.
        chunks = [b"1\n2\n3\n", b"4\n5\n6\n", b"7\n8\n9\n", b"10\n\n"]
        keys, writer = os.pipe()
        os.set_blocking(keys, False)
        out, into = os.pipe()
        process = self.start("guess", keys, into)
        os.close(keys)
        os.close(into)
        output = Collector(out)
        output.start()
        prompts = 0
        for chunk in chunks:
            self.until("prompt", lambda: process.poll() is not None or (
                output.text().count("? ") > prompts and waiting(process)))
            if process.poll() is not None:
                break
            prompts = output.text().count("? ")
            os.write(writer, chunk)
        os.close(writer)
        self.finish(process)
        output.join(TIMEOUT)
        text = output.text()
        self.assertIn("\nugadal\n", text)
        self.assertIn("exit? ", text)

    def test_output_into_a_full_non_blocking_pipe(self):
        # The pipe is full before greeting starts, so its first prompt meets EAGAIN; the pipe is
        # read only once the program waits, then slowly, in small reads.
        out, into = os.pipe()
        fcntl.fcntl(into, F_SETPIPE_SZ, 4096)
        os.set_blocking(into, False)
        filler = 0
        try:
            while True:
                filler += os.write(into, b"." * 512)
        except BlockingIOError:
            pass
        keys, writer = os.pipe()
        process = self.start("greeting", keys, into)
        os.close(keys)
        os.close(into)
        self.until("wait for the pipe", lambda: waiting(process))
        output = Collector(out)
        output.start()
        os.write(writer, b"18\n\n")
        os.close(writer)
        self.finish(process)
        output.join(TIMEOUT)
        text = output.text()
        self.assertEqual(text[:filler], "." * filler)
        self.assertEqual(text[filler:],
                         "который час? 18\nдобрый день\nдобрый вечер\n"
                         "press enter to exit. exit? \n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
