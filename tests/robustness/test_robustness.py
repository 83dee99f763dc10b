"""The programs and the headless tool in bad surroundings: no display, no audio device, standard
streams closed or full, a full device or disk, outputs that clash, the tool ended by a signal or
a file size limit, terminals of one cell, none or very many, no TERM or a dumb one.

python3 test_robustness.py BIN-DIR [unittest options]

None may crash, hang or leave the terminal broken: every run has a time limit, ends with its
own status (never a signal), and a pseudo-terminal's settings (stty -g) are the same after it,
on the main screen with the cursor shown. A file the tool writes is whole, or absent with a
message and status 2; a file it was to replace keeps what it had.
"""

import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
# The shared pseudo-terminal harness; its names are this module's too, for the tests beside.
import pty_harness  # noqa: E402
from pty_harness import in_system_call, private_modes, signal_pending, stty  # noqa: E402,F401

if len(sys.argv) < 2:
    sys.exit("usage: test_robustness.py BIN-DIR [unittest options]")
BIN = os.path.abspath(sys.argv.pop(1))
TIMEOUT = 30  # seconds for a run; generous, for sanitizer builds on a busy machine

# What each program is typed in a pipe, to reach its end: guess tries every number, as its
# secret comes from the clock.
LINES = {
    "face": b"\n",
    "guess": b"".join(b"%d\n" % n for n in range(1, 11)) + b"\n",
    "greeting": b"18\n\n",
}
# What shows that a text program ran its course, in UTF-8 (the charset without a locale).
SEEN = {"guess": "ugadal", "greeting": "добрый вечер"}
NOTICE = "face: no window could be opened ("


def program(name):
    return os.path.join(BIN, name)


def environment(**changes):
    """No display, no back end, no audio device or locale of the caller's; None removes."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SIXTEEN_BACKEND", "LANG", "LANGUAGE")
           and not k.startswith(("SDL_", "LC_"))}
    # SDL and the system's libraries keep what they allocate to the end; the headless tool,
    # which has neither, is checked for leaks.
    env.update(TERM="xterm", SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0")
    env.update(changes)
    return {k: v for k, v in env.items() if v is not None}


def close_fds(*fds):
    def closing():
        for fd in fds:
            os.close(fd)
    return closing


class RunTest(unittest.TestCase):
    def run_program(self, argv, env=None, input=b"", stdout=subprocess.PIPE, closed=(),
                    cwd=None):
        """Runs ARGV to its end; the streams in CLOSED are closed, stdin then gets nothing."""
        try:
            done = subprocess.run(argv, env=env if env is not None else environment(),
                                  input=None if 0 in closed else input, stdout=stdout,
                                  stderr=subprocess.PIPE, timeout=TIMEOUT, cwd=cwd,
                                  preexec_fn=close_fds(*closed) if closed else None)
        except subprocess.TimeoutExpired as error:
            self.fail(f"{argv} hung; error output: {error.stderr!r}")
        self.assertGreaterEqual(done.returncode, 0, f"{argv} was killed: {done.stderr!r}")
        done.stderr = done.stderr.decode(errors="replace")
        if isinstance(done.stdout, bytes):
            done.stdout = done.stdout.decode(errors="replace")
        return done

    def assert_notice(self, done):
        """face's one line saying that its picture is not shown, and nothing else."""
        lines = done.stderr.splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertTrue(lines[0].startswith(NOTICE), lines[0])

    def assert_ran(self, name, done):
        self.assertEqual(done.returncode, 0, done.stderr)
        if name == "face":
            self.assert_notice(done)
        else:
            self.assertEqual(done.stderr, "")
            if done.stdout is not None:
                self.assertIn(SEEN[name], done.stdout)


class Pty(pty_harness.Pty):
    """A program on a fresh pseudo-terminal of ROWS x COLUMNS, its controlling terminal."""

    def __init__(self, argv, env, rows=25, columns=80, stdin=None, stdout=None, **options):
        super().__init__(argv, env, rows=rows, columns=columns, stdin=stdin, stdout=stdout,
                         timeout=TIMEOUT, **options)


class PtyTest(RunTest):
    def start(self, argv, env, **options):
        terminal = Pty(argv, env, **options)
        self.addCleanup(terminal.close)
        return terminal

    def assert_restored(self, terminal, status=0):
        """The status, the settings as before, the main screen and the cursor shown."""
        self.assertEqual(terminal.wait_exit(), status, terminal.bytes())
        self.assertEqual(stty(terminal.slave), terminal.before)
        self.assertTrue(pty_harness.screen_restored(terminal.bytes()),
                        f"the alternate screen or a hidden cursor was left: "
                        f"{private_modes(terminal.bytes())}")

    def ready(self, terminal, name, dumb):
        """Waits until NAME reads its keys: raw mode on a terminal, else its first prompt (or
        face's notice), since a dumb terminal keeps its line discipline."""
        if not dumb:
            terminal.wait_for(terminal.raw, "raw mode")
        else:
            marker = {"face": b"face: ", "guess": b"parol'? ", "greeting": b"? "}[name]
            terminal.wait_for(lambda: marker in terminal.bytes(), repr(marker))


class DisplayTest(RunTest):
    """No display, or one that is not there: a graphics program says so in one line and runs
    to its end; a text program never needs one."""

    CASES = [  # (name, environment)
        ("DISPLAY unset", {}),
        ("DISPLAY with no server", {"DISPLAY": ":99"}),
        ("DISPLAY garbage", {"DISPLAY": "garbage"}),
        ("WAYLAND_DISPLAY garbage", {"WAYLAND_DISPLAY": "garbage"}),
        ("video driver missing", {"DISPLAY": "garbage", "SDL_VIDEODRIVER": "nosuch"}),
    ]

    def test_pipes(self):
        for case, env in self.CASES:
            if env.get("DISPLAY") == ":99" and os.path.exists("/tmp/.X11-unix/X99"):
                continue  # a server is there after all
            for name in ("face", "guess", "greeting"):
                with self.subTest(case, program=name):
                    done = self.run_program([program(name)], environment(**env), LINES[name])
                    self.assert_ran(name, done)


class AudioTest(PtyTest):
    """No audio device: a beep like counter's last one still takes its time and ends cleanly,
    in silence on a pipe and with the terminal's bell on a terminal."""

    def no_card(self):
        runtime = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, runtime)
        # What SDL would find on a machine without sound: no card, no sound server.
        return {"AUDIODEV": "hw:99", "PULSE_SERVER": "unix:/nonexistent/pulse",
                "XDG_RUNTIME_DIR": runtime}

    def cases(self):
        return [  # (name, environment, whether the bell rings in a terminal)
            ("missing driver", {"SDL_AUDIODRIVER": "nosuch"}, True),
            ("no sound card", dict(self.no_card(), SDL_AUDIODRIVER=None), True),
            ("no ALSA card", dict(self.no_card(), SDL_AUDIODRIVER="alsa"), True),
            ("no sound server", dict(self.no_card(), SDL_AUDIODRIVER="pulseaudio"), True),
            # A device that opens, but where every sample is lost.
            ("full recording", {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": "/dev/full",
                                "SDL_DISKAUDIODELAY": "0"}, False),
        ]

    def test_pipe(self):
        for case, env, _ in self.cases():
            with self.subTest(case):
                done = self.run_program([program("window_probe"), "beep"], environment(**env))
                self.assertEqual((done.returncode, done.stderr), (0, ""))

    def test_terminal(self):
        for case, env, bell in self.cases():
            with self.subTest(case):
                terminal = self.start([program("window_probe"), "beep"], environment(**env))
                self.assert_restored(terminal)
                self.assertEqual(b"\a" in terminal.bytes(), bell, terminal.bytes())


class StreamsTest(PtyTest):
    """Standard input, output or error closed, empty or full."""

    CASES = [  # (name, closed descriptors, stdin, stdout)
        ("stdin closed", (0,), None, subprocess.PIPE),
        ("stdin /dev/null", (), subprocess.DEVNULL, subprocess.PIPE),
        ("stdout closed", (1,), None, None),
        ("stdout /dev/full", (), None, "/dev/full"),
        ("stderr closed", (2,), None, subprocess.PIPE),
        ("all three closed", (0, 1, 2), None, None),
    ]

    def test_pipes(self):
        for case, closed, stdin, stdout in self.CASES:
            for name in ("face", "guess", "greeting"):
                with self.subTest(case, program=name):
                    keys = b"" if stdin is not None or 0 in closed else LINES[name]
                    if isinstance(stdout, str):
                        with open(stdout, "wb") as out:
                            done = self.run_program([program(name)], input=keys, stdout=out,
                                                    closed=closed)
                    else:
                        done = self.run_program([program(name)], input=keys, stdout=stdout,
                                                closed=closed)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    if 2 not in closed and name == "face":
                        self.assert_notice(done)
                    elif 2 not in closed:
                        self.assertEqual(done.stderr, "")
                    if stdin is not None or 0 in closed:
                        if done.stdout is not None and name == "guess":
                            self.assertIn("parol'? ", done.stdout)  # then end of input

    def test_output_on_a_terminal_without_its_input(self):
        # The terminal shows the lines; the keys come from nowhere: end of input.
        for case in ("closed", "/dev/null"):
            for name in ("face", "guess", "greeting"):
                with self.subTest(case, program=name):
                    stdin = subprocess.DEVNULL if case == "/dev/null" else None
                    argv = [program(name)]
                    if case == "closed":
                        argv = ["sh", "-c", 'exec "$0" <&-', program(name)]
                    terminal = self.start(argv, environment(), stdin=stdin)
                    self.assert_restored(terminal)

    def test_input_on_a_terminal_without_its_output(self):
        # Keys from the terminal's own line discipline; the lines go nowhere.
        for case in ("closed", "/dev/null", "/dev/full"):
            for name in ("face", "guess", "greeting"):
                with self.subTest(case, program=name):
                    stdout = None
                    if case != "closed":
                        stdout = open(case, "wb")
                        self.addCleanup(stdout.close)
                    argv = [program(name)]
                    if case == "closed":
                        argv = ["sh", "-c", 'exec "$0" >&-', program(name)]
                    terminal = self.start(argv, environment(), stdout=stdout)
                    terminal.wait_for(lambda: in_system_call(terminal.process.pid, "read", 0),
                                      "the program reading its keys")
                    terminal.send(LINES[name])
                    self.assert_restored(terminal)

    def test_tool(self):
        # The headless tool needs none of them; its files are as with them.
        with tempfile.TemporaryDirectory() as directory:
            done = self.run_program([program("headless"), "greeting", "--keys",
                                     "18{enter}{enter}", "--trace", "t", "--text", "x"],
                                    env=environment(ASAN_OPTIONS=None), closed=(0, 1, 2),
                                    cwd=directory)
            self.assertEqual(done.returncode, 0)
            with open(os.path.join(directory, "t"), encoding="utf-8") as file:
                trace = file.read().splitlines()
            with open(os.path.join(directory, "x"), encoding="utf-8") as file:
                text = file.read().splitlines()
            self.assertEqual(trace[-1], "0 end_program")
            self.assertTrue(all(re.match(r"\d+ [a-z_]+( |$)", line) for line in trace), trace)
            self.assertIn("добрый вечер", text)
            self.assertEqual(sorted(os.listdir(directory)), ["t", "x"])


class DiskTest(RunTest):
    """The headless tool's files on a full device and on a full file system: status 2, a
    message naming the file and the reason, no file (or the old one as it was), no partial
    file left behind."""

    RUNS = [  # (program, keys): rings' trace and picture are large, greeting's text small
        ("rings", "{enter}"),
        ("greeting", "18{enter}{enter}"),
    ]
    OUTPUTS = [["--trace"], ["--screen"], ["--text"], ["--shot-before", "2"]]

    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.dir = directory.name

    def tool(self, *args, cwd=None):
        return self.run_program([program("headless"), *args],
                                env=environment(ASAN_OPTIONS=None), cwd=cwd or self.dir)

    def assert_reason(self, stderr, path, option):
        """One line naming the file and why; a picture's encoder may name only the write."""
        if option[0] in ("--trace", "--text"):
            self.assertEqual(stderr, f"headless: {path}: No space left on device\n")
        else:
            self.assertRegex(stderr, f"^headless: {re.escape(path)}: "
                                     "(No space left on device|Write Error)\n$")

    def full_device(self):
        """/dev/full, or a device of its kind in our directory where the tool could replace
        the system's own with a file by mistake."""
        if not os.access("/dev", os.W_OK):
            return "/dev/full"
        device = os.path.join(self.dir, "full")
        if not os.path.exists(device):
            try:
                os.mknod(device, stat.S_IFCHR | 0o666, os.stat("/dev/full").st_rdev)
            except OSError as error:
                self.skipTest(f"no full device to write to: {error}")
        return device



class FullDeviceTest(DiskTest):
    def test_full_device(self):
        device = self.full_device()
        for name, keys in self.RUNS:
            for option in self.OUTPUTS:
                with self.subTest(program=name, option=option):
                    done = self.tool(name, "--keys", keys, *option, device)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assert_reason(done.stderr, device, option)
                    self.assertTrue(stat.S_ISCHR(os.stat(device).st_mode))
                    self.assertEqual([n for n in os.listdir(self.dir) if n != "full"], [])



class FullDiskTest(DiskTest):
    # Mounts a small file system of the test's own (a user namespace needs no root), fills it
    # as SETUP says and runs the tool in it; leaves the status, the error output and a copy of
    # what the file system holds afterwards beside it.
    FULL_DISK = r"""
mount -t tmpfs -o size=64k,nr_inodes=64 tmpfs "$1" || exit 99
cd "$1" && out=$2 && shift 2
if [ -e "$out/old" ]; then cp "$out/old" "$OLD_NAME"; fi
if [ -n "$FILL" ]; then dd if=/dev/zero of=filler bs=1k 2>/dev/null; true; fi
"$@" 2>"$out/stderr"
echo $? >"$out/status"
rm -f filler
mkdir "$out/left" && cp -a . "$out/left/"
"""

    def on_full_disk(self, args, fill=False, old=None):
        """The tool with ARGS on a file system of 64 KiB, filled to the last byte with FILL;
        OLD is (name, bytes) of a file there before. Returns (status, stderr, files left)."""
        if shutil.which("unshare") is None:
            self.skipTest("no unshare to make a file system of our own")
        run = tempfile.mkdtemp(dir=self.dir)
        mount, out = os.path.join(run, "fs"), os.path.join(run, "out")
        os.mkdir(mount)
        os.mkdir(out)
        env = os.environ.copy()
        env.pop("ASAN_OPTIONS", None)
        env["FILL"] = "1" if fill else ""
        if old:
            env["OLD_NAME"] = old[0]
            with open(os.path.join(out, "old"), "wb") as file:
                file.write(old[1])
        done = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                               self.FULL_DISK, "sh", mount, out, program("headless"), *args],
                              env=env, capture_output=True, text=True, timeout=TIMEOUT)
        if done.returncode != 0 or not os.path.exists(os.path.join(out, "status")):
            self.skipTest("no file system of our own could be mounted (needs user namespaces): "
                          + done.stderr.strip())
        with open(os.path.join(out, "status")) as file:
            status = int(file.read())
        with open(os.path.join(out, "stderr")) as file:
            stderr = file.read()
        left = {}
        for name in os.listdir(os.path.join(out, "left")):
            with open(os.path.join(out, "left", name), "rb") as file:
                left[name] = file.read()
        self.assertGreaterEqual(status, 0)
        self.assertLess(status, 128, f"the tool was killed: {stderr}")
        return status, stderr, left

    def test_output_larger_than_the_disk(self):
        # rings' trace (30,000 lines) and picture are each larger than the whole disk.
        for option, file in (("--trace", "t"), ("--screen", "s.png")):
            with self.subTest(option):
                status, stderr, left = self.on_full_disk(["rings", "--keys", "{enter}",
                                                          option, file])
                self.assertEqual(status, 2, stderr)
                self.assert_reason(stderr, file, [option])
                self.assertEqual(left, {})

    def test_old_file_kept_when_its_new_one_does_not_fit(self):
        old = b"the picture of an earlier run\n" * 100
        status, stderr, left = self.on_full_disk(["rings", "--keys", "{enter}", "--screen",
                                                  "s.png"], old=("s.png", old))
        self.assertEqual(status, 2, stderr)
        self.assert_reason(stderr, "s.png", ["--screen"])
        self.assertEqual(left, {"s.png": old})

    def test_disk_with_no_byte_free(self):
        # Small files, each within one buffer, fail only when they are flushed and closed.
        for option in self.OUTPUTS:
            with self.subTest(option=option):
                status, stderr, left = self.on_full_disk(
                    ["face", "--keys", "{enter}", *option, "f"], fill=True)
                self.assertEqual(status, 2, stderr)
                self.assert_reason(stderr, "f", option)
                self.assertEqual(left, {})


class OutputsTest(DiskTest):
    """Outputs of one run that would land in one file are refused before it starts: they would
    write one partial file at once, or one would replace the other."""

    def test_clashes(self):
        os.mkdir(os.path.join(self.dir, "sub"))
        old = b"kept\n"
        for args in (["--trace", "out", "--screen", "out"],
                     ["--trace", "out", "--text", "./out"],
                     ["--text", "out", "--shot-before", "2", "sub/../out"],
                     ["--screen", "out", "--shot-before", "3", "out"],
                     ["--trace", "out", "--screen", "out.part"],
                     ["--shot-before", "2", "out.part", "--shot-before", "3", "out"]):
            with self.subTest(args=args):
                with open(os.path.join(self.dir, "out"), "wb") as file:
                    file.write(old)
                done = self.tool("face", "--keys", "{enter}", *args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("would overwrite each other", done.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), ["out", "sub"])
                with open(os.path.join(self.dir, "out"), "rb") as file:
                    self.assertEqual(file.read(), old)

    def test_what_does_not_clash(self):
        # A device takes any number of outputs; one call can be shot into several files.
        done = self.tool("face", "--keys", "{enter}", "--trace", "/dev/null", "--screen",
                         "/dev/null", "--text", "/dev/null", "--shot-before", "8", "a.png",
                         "--shot-before", "8", "b.png")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.dir, "a.png"), "rb") as a, \
                open(os.path.join(self.dir, "b.png"), "rb") as b:
            self.assertEqual(a.read(), b.read())


class InterruptedTest(DiskTest):
    """The tool ended by a signal or stopped by a file size limit leaves no partial file."""

    def test_ending_signals(self):
        # A shot into a pipe that nobody reads holds the tool in the middle of its run, with
        # its trace half written.
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                directory = tempfile.mkdtemp(dir=self.dir)
                os.mkfifo(os.path.join(directory, "pipe"))
                with subprocess.Popen([program("headless"), "face", "--keys", "{enter}",
                                       "--trace", "t", "--shot-before", "2", "pipe"],
                                      cwd=directory, env=environment(ASAN_OPTIONS=None),
                                      stderr=subprocess.PIPE) as tool:
                    try:
                        deadline = time.monotonic() + TIMEOUT
                        while not (any(name.startswith("t.") and name.endswith(".part")
                                           for name in os.listdir(directory))
                                   and self.blocked(tool.pid)):
                            self.assertLess(time.monotonic(), deadline, "the tool never waited")
                            time.sleep(0.02)
                        tool.send_signal(number)
                        self.assertEqual(tool.wait(TIMEOUT), -number, tool.stderr.read())
                    finally:
                        tool.kill()
                self.assertEqual(os.listdir(directory), ["pipe"])

    @staticmethod
    def blocked(pid):
        with open(f"/proc/{pid}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0] == "S"

    def test_file_size_limit(self):
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (10240, 10240))

        for option, file in (("--trace", "t"), ("--screen", "s.png")):
            with self.subTest(option):
                directory = tempfile.mkdtemp(dir=self.dir)
                done = subprocess.run([program("headless"), "rings", "--keys", "{enter}",
                                       option, file], cwd=directory, preexec_fn=limited,
                                      env=environment(ASAN_OPTIONS=None), capture_output=True,
                                      text=True, timeout=TIMEOUT)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertRegex(done.stderr,
                                 f"^headless: {file}: (File too large|Write Error)\n$")
                self.assertEqual(os.listdir(directory), [])


class TerminalTest(PtyTest):
    """Terminals of one cell or none, and without a TERM the program knows; a graphics program
    there shows its picture in the terminal or says in one line that it is not shown."""

    TERMINALS = [  # (name, rows, columns, TERM)
        ("1x1 cells", 1, 1, "xterm"),
        ("0x0 cells", 0, 0, "xterm"),
        ("TERM unset", 25, 80, None),
        ("TERM dumb", 25, 80, "dumb"),
        ("TERM unknown", 25, 80, "nosuch-terminal"),
    ]
    KEYS = {"face": b"\r", "guess": b"".join(b"%d\r" % n for n in range(1, 11)) + b"\r",
            "greeting": b"18\r\r"}

    def run_on(self, name, rows, columns, term, keys):
        terminal = self.start([program(name)], environment(TERM=term), rows=rows,
                              columns=columns)
        self.ready(terminal, name, term == "dumb")
        terminal.send(keys)
        return terminal

    def test_programs_to_their_end(self):
        for case, rows, columns, term in self.TERMINALS:
            for name in ("face", "guess", "greeting"):
                with self.subTest(case, program=name):
                    terminal = self.run_on(name, rows, columns, term, self.KEYS[name])
                    self.assert_restored(terminal)
                    output = terminal.bytes()
                    if name != "face":
                        self.assertIn(SEEN[name].encode(), output)
                    elif 0 < rows < 10 or term == "dumb":
                        self.assertIn(b"face: ", output)  # too small for a picture
                    if term == "dumb":
                        self.assertNotIn(b"\x1b", output, "control sequences on a dumb terminal")

    def test_ctrl_c(self):
        for case, rows, columns, term in self.TERMINALS:
            for name in ("face", "guess"):
                with self.subTest(case, program=name):
                    terminal = self.run_on(name, rows, columns, term, b"\x03")
                    self.assert_restored(terminal, 130)

    def test_huge_terminal(self):
        # Far more cells than any picture has pixels: the picture keeps to the size that shows
        # every pixel.
        terminal = self.run_on("face", 10000, 10000, "xterm-256color", b"\r")
        self.assert_restored(terminal)

    def test_shrunk_to_one_cell_and_none(self):
        # The terminal made tiny while the program waits, then back to its size.
        for name in ("face", "guess"):
            with self.subTest(program=name):
                terminal = self.run_on(name, 25, 80, "xterm", b"")
                for rows, columns in ((1, 1), (0, 0), (25, 80)):
                    terminal.resize(rows, columns)
                    os.killpg(terminal.process.pid, signal.SIGWINCH)
                    terminal.wait_for(lambda: not signal_pending(terminal.process.pid,
                                                                 signal.SIGWINCH),
                                      "the resize taken")
                terminal.send(self.KEYS[name])
                self.assert_restored(terminal)


if __name__ == "__main__":
    unittest.main(verbosity=2)
