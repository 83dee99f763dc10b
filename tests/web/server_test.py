"""scripts/web's answers before it builds anything, and its file server, scripts/site_server.py:
the port it says is the one it serves, a busy port in one line, a burst of fetches answered.

    python3 tests/web/server_test.py
"""

import os
import re
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
WEB = ROOT / "scripts" / "web"
SERVER = ROOT / "scripts" / "site_server.py"
USAGE = "usage: scripts/web [--out DIR | --test]\n"


def run(args, env=None, timeout=60):
    """The status, stdout and stderr of a command; it and its children end at the timeout."""
    process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise
    return process.returncode, out, err


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ScriptsWeb(unittest.TestCase):
    def test_a_port_that_is_not_one_is_refused_before_anything_is_built(self):
        # The value as the shell quotes it: a control byte never reaches the terminal raw.
        for port, shown in [("99999", "99999"), ("0", "0"), ("65536", "65536"),
                            ("00000", "00000"), ("abc", "abc"), ("-1", "-1"), (" 80", "\\ 80"),
                            ("80x", "80x"), ("1e3", "1e3"),
                            ("8\x1b]0;pwned\x07", "$'8\\E]0;pwned\\a'")]:
            with self.subTest(port=port):
                said = run([WEB], env={**os.environ, "SIXTEEN_WEB_PORT": port})
                self.assertEqual(said, (2, "", "scripts/web: SIXTEEN_WEB_PORT must be a port "
                                               f"number from 1 to 65535, not {shown}\n"))

    def test_help_and_a_wrong_option(self):
        status, out, err = run([WEB, "--help"])
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith(USAGE), out)
        self.assertIn("SIXTEEN_WEB_PORT", out)
        self.assertEqual(run([WEB, "--serve"]), (2, "", USAGE))


class SiteServer(unittest.TestCase):
    def setUp(self):
        site = tempfile.TemporaryDirectory()
        self.addCleanup(site.cleanup)
        self.site = Path(site.name)
        self.module = os.urandom(300_000)  # about the size of the page's module
        (self.site / "sixteen.wasm").write_bytes(self.module)

    def serve(self, port):
        """The server on `port`, its stderr in a file; returns it and the first line it said."""
        log = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(log.close)
        server = subprocess.Popen([sys.executable, SERVER, "scripts/web", self.site, str(port)],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log,
                                  text=True)
        self.addCleanup(server.wait)
        self.addCleanup(lambda: server.poll() is None and server.kill())
        self.addCleanup(server.stdout.close)
        server.log = log
        return server, server.stdout.readline()

    def served_port(self, announcement):
        match = re.fullmatch(r"scripts/web: serving the programs at "
                             r"http://127\.0\.0\.1:(\d+)/ \(Ctrl\+C ends\)\n", announcement)
        self.assertIsNotNone(match, announcement)
        return int(match[1])

    def fetch(self, port, timeout=15):
        url = f"http://127.0.0.1:{port}/sixteen.wasm"
        with urllib.request.urlopen(url, timeout=timeout) as response:
            return response.read()

    def test_the_port_said_is_the_one_served_and_ctrl_c_ends_it(self):
        for asked in [0, free_port()]:
            with self.subTest(port=asked):
                server, said = self.serve(asked)
                port = self.served_port(said)
                if asked:
                    self.assertEqual(port, asked)
                self.assertEqual(self.fetch(port), self.module)
                server.send_signal(signal.SIGINT)
                self.assertEqual(server.wait(timeout=20), 0)
                server.log.seek(0)
                self.assertNotIn("Traceback", server.log.read())

    def test_a_busy_port_is_said_in_one_line(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            server, said = self.serve(port)
            self.assertEqual(server.wait(timeout=20), 1)
        self.assertEqual(said, "")
        server.log.seek(0)
        self.assertEqual(server.log.read(), f"scripts/web: port {port} of 127.0.0.1 is in use: "
                                            "SIXTEEN_WEB_PORT chooses another\n")

    def test_a_burst_of_fetches_is_answered_in_full(self):
        # 200 connections opened at once, each request sent as soon as its connection is open, as
        # a browser does: those a short listen queue has no room for are reset, or answered only
        # when the kernel tries them again seconds later. (The kernel caps the queue at
        # net.core.somaxconn, 4096 since Linux 5.4.)
        server, said = self.serve(0)
        port = self.served_port(said)
        count = 200
        request = f"GET /sixteen.wasm HTTP/1.0\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()
        with selectors.DefaultSelector() as selector:
            for _ in range(count):
                connection = socket.socket()
                self.addCleanup(connection.close)
                connection.setblocking(False)
                connection.connect_ex(("127.0.0.1", port))
                selector.register(connection, selectors.EVENT_WRITE, bytearray())
            answers, failures = [], []
            deadline = time.monotonic() + 120  # only so that a server that hangs fails the test
            while len(answers) + len(failures) < count and time.monotonic() < deadline:
                for key, events in selector.select(1):
                    connection, received = key.fileobj, key.data
                    try:
                        if events & selectors.EVENT_WRITE:
                            connection.sendall(request)
                            selector.modify(connection, selectors.EVENT_READ, received)
                            continue
                        data = connection.recv(1 << 16)
                        if data:
                            received += data
                            continue
                        answers.append(bytes(received))
                    except OSError as error:
                        failures.append(type(error).__name__)
                    selector.unregister(connection)
        self.assertEqual(failures, [], f"{len(failures)} of {count} fetches failed")
        self.assertEqual(len(answers), count, "fetches unanswered")
        for answer in answers:
            head, _, body = answer.partition(b"\r\n\r\n")
            self.assertTrue(head.startswith(b"HTTP/1.0 200 "), head)
            self.assertEqual(body, self.module)

if __name__ == "__main__":
    unittest.main()
