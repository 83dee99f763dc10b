"""The headless tool built for WebAssembly against the native one: for the same program, keys and
--start-tick, the same exit status, messages, trace and text, byte for byte.

python3 compare_tool.py NATIVE-headless WASM-RUNNER... (the runner: node, its options, headless.js)
"""

import os
import subprocess
import sys
import tempfile
import unittest

if len(sys.argv) < 3:
    sys.exit("usage: compare_tool.py NATIVE-headless NODE [NODE-OPTIONS...] headless.js")
NATIVE = [os.path.abspath(sys.argv[1])]
if not os.access(NATIVE[0], os.X_OK):
    sys.exit(f"compare_tool.py: no native headless tool at {NATIVE[0]}; build the release tree "
             "first (scripts/web does)")
WASM = sys.argv[2:]
del sys.argv[1:]

# Every program once, rings at fixed start ticks (its seed is the clock), numbers typed in the
# forms the reading and printing of numbers care about.
RUNS = [
    ("rings", "--start-tick", "1000", "--keys", "{enter}"),
    ("rings", "--start-tick", "0"),
    ("rings", "--start-tick", "1573039"),  # the day's last tick
    ("rays", "--start-tick", "77"),
    ("stars", "--start-tick", "12345"),
    ("tiles", "--start-tick", "5"),
    ("bars", "--start-tick", "123456", "--keys", "7{enter}"),
    ("face", "--keys", "42{enter}"),
    ("fan", "--keys", "-0.000001234{enter}"),
    ("curve", "--keys", "1.5e-7{enter}"),
    ("slider", "--keys", "-1.5{enter}3.4028236e38{enter}"),
    ("greeting", "--keys", "13.25{enter}{enter}"),
    ("greeting", "--keys", "1d40{enter}x{enter}"),
    ("guess", "--start-tick", "999", "--keys", "1{enter}2{enter}3{enter}4{enter}5{enter}6{enter}"
     "7{enter}8{enter}9{enter}10{enter}{enter}"),
    ("counter", "--start-tick", "40000", "--keys", "&HFFFF{enter}"),
    ("counter", "--keys", "123456789012345678{backspace}{enter}"),
    ("counter", "--keys", "1{bakspace}"),  # a wrong key name: the same error
    ("nosuch",),
    ("face", "--start-tick", "12x"),
]


class SameAsNativeTest(unittest.TestCase):
    def run_in(self, command, args):
        with tempfile.TemporaryDirectory() as directory:
            done = subprocess.run([*command, *args, "--trace", "trace", "--text", "text"],
                                  cwd=directory, capture_output=True, timeout=300)
            outputs = {"status": done.returncode, "stdout": done.stdout, "stderr": done.stderr}
            for name in ("trace", "text"):
                path = os.path.join(directory, name)
                if os.path.exists(path):
                    with open(path, "rb") as file:
                        outputs[name] = file.read()
            return outputs

    def test_runs(self):
        for args in RUNS:
            with self.subTest(args=" ".join(args)):
                native, wasm = self.run_in(NATIVE, args), self.run_in(WASM, args)
                for key in native.keys() | wasm.keys():
                    self.assertEqual(wasm.get(key), native.get(key), key)

    def test_pictures_are_refused_plainly(self):
        with tempfile.TemporaryDirectory() as directory:
            done = subprocess.run([*WASM, "face", "--keys", "{enter}", "--screen", "face.png"],
                                  cwd=directory, capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 2)
            self.assertEqual(done.stderr,
                             "headless: cannot write face.png: this build of headless writes no "
                             "PNG files\n")
            self.assertEqual(os.listdir(directory), [])


if __name__ == "__main__":
    unittest.main()
