"""The recordings of the twelve programs are the files the tool has always written for them, byte
for byte, and every GIF the encoder writes reads back as the same frames in PIL as in our own
reader: python3 test_decoders.py PATH-TO-headless PATH-TO-gif_tests"""

import hashlib
import os
import pickle
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from gif_reader import Gif  # noqa: E402

if len(sys.argv) < 3:
    sys.exit("usage: test_decoders.py PATH-TO-headless PATH-TO-gif_tests [unittest options]")
HEADLESS = os.path.abspath(sys.argv.pop(1))
GIF_TESTS = os.path.abspath(sys.argv.pop(1))
TIMEOUT = 300
START_TICK = "5000"

# Program, keys, recording options, and the SHA-256 of the file.
RECORDINGS = [
    ("rings", "{enter}", "--record-pace 1000",
     "de57510cbed730d7fb78cba9fdc6c317080ff4fdd267ec4fce8ebff4a06e679c"),
    ("rays", "{enter}", "--record-pace 1 --record-until 400",
     "d178d08b3424d1f67343eb613b97ed41ce7a2b5a5f2cf4d6abd5e09f4359acea"),
    ("stars", "{enter}", "--record-pixels",
     "280a8976ddfa8eb88b3321b23a8e360017c7681bd21576ce04d8358989af757b"),
    ("tiles", "{enter}", "", "dd80b5d681ef0fcb2243a409f3ec85dc4cb2016fc1aa6bbda5e424c7b940250c"),
    ("bars", "{enter}", "", "adbd74386d16b297da59c71ec218091fe6f1fdd9782bc798c6da2e65bf0adce2"),
    ("face", "{enter}", "", "b6372a211e3a7d2eccec5a8a4736715d03b5a504f25a002c9d73f45d84114e92"),
    ("fan", "{enter}", "", "77cee33e6ab4354fbe20b0d569474d6fa9779dd8764da86b94aae225f1e26732"),
    ("curve", "{enter}", "--record-pace 1",
     "5362b271a45e3bb19b733b63b2494ba6195890410ba41a82ffc372e5671b4517"),
    ("slider", "3{enter}{enter}", "",
     "c47b8cda683e559d3ef1b8cd94495e92e66d49d5a4a2e92d9e1ecb746ae38395"),
    ("greeting", "18{enter}{enter}", "--record-pixels",
     "0d7a360a04f2995998f2501633ce29d114ea0e91b0d479ccab975e33f2cb7efb"),
    ("guess", "7{enter}4{enter}2{enter}{enter}", "",
     "791f7811cab16ec50bb7136896f65e9510d7910716be07e4a89093ff3282a2c5"),
    ("counter", "{enter}", "--record-from 79000",
     "723b5f42de37832f37829facc1cdafc6916d52997bc57990b439dcff1d07ca78"),
]

# Each frame as PIL composes it, in RGB, with its duration in milliseconds.
PIL_FRAMES = """
import pickle, sys
from PIL import Image
frames = []
with Image.open(sys.argv[1]) as image:
    for n in range(image.n_frames):
        image.seek(n)
        frames.append((image.convert("RGB").tobytes(), image.info.get("duration")))
sys.stdout.buffer.write(pickle.dumps(frames))
"""


def python_with_pil():
    """An interpreter that has PIL: this one, or the system's, where python3-pil installs it."""
    for python in (sys.executable, "/usr/bin/python3"):
        if os.access(python, os.X_OK) and subprocess.run(
                [python, "-c", "import PIL"], capture_output=True).returncode == 0:
            return python
    return None


PYTHON_WITH_PIL = python_with_pil()


class DecodersTest(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.dir = directory.name

    def record(self, program, keys, options):
        path = os.path.join(self.dir, program + ".gif")
        done = subprocess.run([HEADLESS, program, "--keys", keys, "--start-tick", START_TICK,
                               "--record", path, *options.split()], cwd=self.dir,
                              capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr)
        return path

    def assert_pil_reads_as_we_do(self, path):
        ours = Gif(path)
        done = subprocess.run([PYTHON_WITH_PIL, "-c", PIL_FRAMES, path], capture_output=True,
                              timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        theirs = pickle.loads(done.stdout)
        self.assertEqual(len(theirs), len(ours.frames))
        channels = [bytes(colour[c] for colour in ours.palette).ljust(256, b"\0") for c in range(3)]
        for n, ((pixels, delay), (rgb, duration)) in enumerate(zip(ours.frames, theirs)):
            with self.subTest(frame=n):
                self.assertEqual(duration, delay * 10)
                for c in range(3):
                    self.assertEqual(rgb[c::3], pixels.translate(channels[c]), f"channel {c}")

    def test_recordings(self):
        for program, keys, options, digest in RECORDINGS:
            with self.subTest(program=program):
                path = self.record(program, keys, options)
                with open(path, "rb") as file:
                    self.assertEqual(hashlib.sha256(file.read()).hexdigest(), digest)
                if PYTHON_WITH_PIL is not None:
                    self.assert_pil_reads_as_we_do(path)

    @unittest.skipIf(PYTHON_WITH_PIL is None, "no PIL (the package python3-pil)")
    def test_pil_reads_the_encoders_own_cases(self):
        done = subprocess.run([GIF_TESTS, "--gtest_filter=GifEncoder.*"], capture_output=True,
                              text=True, timeout=TIMEOUT,
                              env=dict(os.environ, SIXTEEN_GIF_SAMPLES=self.dir))
        self.assertEqual(done.returncode, 0, done.stdout)
        samples = sorted(n for n in os.listdir(self.dir) if n.endswith(".gif"))
        self.assertEqual(len(samples), 10)
        for name in samples:
            with self.subTest(sample=name):
                self.assert_pil_reads_as_we_do(os.path.join(self.dir, name))


if __name__ == "__main__":
    unittest.main()
