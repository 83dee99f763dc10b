"""The WebAssembly build against the native one: for the same program, keys and start tick, the
headless tool gives the same exit status, messages, trace and text, byte for byte, and `screens`
the same pictures (a digest before every call that changed the screen), tones and presents;
`decimals` writes the same texts of a spread of floats.

python3 compare_tool.py NATIVE-BIN-DIR WASM-BIN-DIR NODE [NODE-OPTIONS...]
"""

import os
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from programs_list import listed  # noqa: E402

if len(sys.argv) < 4:
    sys.exit("usage: compare_tool.py NATIVE-BIN-DIR WASM-BIN-DIR NODE [NODE-OPTIONS...]")
NATIVE_DIR, WASM_DIR = (os.path.abspath(d) for d in sys.argv[1:3])
NODE = sys.argv[3:]
del sys.argv[1:]
for name in ("headless", "screens", "decimals"):
    if not os.access(os.path.join(NATIVE_DIR, name), os.X_OK):
        sys.exit(f"compare_tool.py: no native {name} in {NATIVE_DIR}; build the test tree first "
                 "(scripts/web --test does)")


def native(name):
    return [os.path.join(NATIVE_DIR, name)]


def wasm(name):
    return [*NODE, os.path.join(WASM_DIR, name + ".js")]


# Every program of programs/programs.list with its keys to its end; then rings at more start
# ticks (its seed is the clock), and numbers typed in the forms the reading and printing of
# numbers care about: program, start tick, keys.
RUNS = [(program.name, "1000", program.to_end) for program in listed()] + [
    ("rings", "0", ""),
    ("rings", "1573039", ""),  # the day's last tick
    ("rays", "77", ""),
    ("stars", "12345", ""),
    ("tiles", "5", ""),
    ("bars", "123456", "7{enter}"),
    ("face", "0", "42{enter}"),
    ("fan", "0", "-0.000001234{enter}"),
    ("curve", "0", "1.5e-7{enter}"),
    ("slider", "0", "-1.5{enter}3.4028236e38{enter}"),
    ("greeting", "0", "13.25{enter}{enter}"),
    ("greeting", "0", "1d40{enter}x{enter}"),
    ("guess", "999", "".join(f"{n}{{enter}}" for n in range(1, 11)) + "{enter}"),
    ("counter", "40000", "&HFFFF{enter}"),
    ("counter", "0", "123456789012345678{backspace}{enter}"),
]
# The tool's own errors.
BAD_ARGS = [("counter", "--keys", "1{bakspace}"), ("nosuch",), ("face", "--start-tick", "12x")]


def run_in(command):
    with tempfile.TemporaryDirectory() as directory:
        done = subprocess.run([*command, "--trace", "trace", "--text", "text"], cwd=directory,
                              capture_output=True, timeout=300)
        outputs = {"status": done.returncode, "stdout": done.stdout, "stderr": done.stderr}
        for name in ("trace", "text"):
            path = os.path.join(directory, name)
            if os.path.exists(path):
                with open(path, "rb") as file:
                    outputs[name] = file.read()
        return outputs


def side_by_side(function, commands):
    """function(command) for each command, four at a time: the native runs are sanitized, slow."""
    with ThreadPoolExecutor(max_workers=4) as pool:
        return list(pool.map(function, commands))


def plain_run(command):
    return subprocess.run(command, capture_output=True, timeout=300)


class SameAsNativeTest(unittest.TestCase):
    def assert_same(self, native_outputs, wasm_outputs):
        for key in native_outputs.keys() | wasm_outputs.keys():
            self.assertEqual(wasm_outputs.get(key), native_outputs.get(key), key)

    def test_tool(self):
        runs = [[p, "--start-tick", t, "--keys", k] for p, t, k in RUNS]
        runs += [list(args) for args in BAD_ARGS]
        outputs = side_by_side(run_in, [build("headless") + args for args in runs
                                        for build in (native, wasm)])
        for k, args in enumerate(runs):
            with self.subTest(args=" ".join(args)):
                self.assert_same(outputs[2 * k], outputs[2 * k + 1])

    def test_screens(self):
        done = side_by_side(plain_run, [build("screens") + list(run) for run in RUNS
                                        for build in (native, wasm)])
        for k, run in enumerate(RUNS):
            with self.subTest(run=" ".join(run)):
                outputs = done[2 * k:2 * k + 2]
                self.assertEqual(outputs[0].returncode, 0, outputs[0].stderr)
                self.assertGreater(outputs[0].stdout.count(b"\n"), 2)
                self.assertEqual(outputs[1].stdout, outputs[0].stdout)
                self.assertEqual(outputs[1].returncode, 0, outputs[1].stderr)

    def test_decimals(self):
        native_lines, wasm_lines = (done.stdout.splitlines() for done in side_by_side(
            plain_run, [native("decimals"), wasm("decimals")]))
        self.assertGreater(len(native_lines), 100000)
        differences = [(n, w) for n, w in zip(native_lines, wasm_lines) if n != w]
        self.assertEqual(differences[:10], [])
        self.assertEqual(len(wasm_lines), len(native_lines))

    def test_pictures_are_refused_plainly(self):
        with tempfile.TemporaryDirectory() as directory:
            done = subprocess.run(wasm("headless") + ["face", "--keys", "{enter}", "--screen",
                                                      "face.png"],
                                  cwd=directory, capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 2)
            self.assertEqual(done.stderr,
                             "headless: cannot write face.png: this build of headless writes no "
                             "PNG files\n")
            self.assertEqual(os.listdir(directory), [])


if __name__ == "__main__":
    unittest.main()
