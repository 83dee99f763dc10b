"""End-to-end tests of SIXTEEN_VOLUME: a beep recorded by SDL's disk audio driver at several
volumes, the bell that stands in for it, and a value that is no volume.

python3 test_volume.py BIN-DIRECTORY [unittest options]"""

import array
import os
import pty
import select
import time
import unittest

import e2e
from test_sound import SECONDS, probe


def tone_span(samples):
    sound = [i for i, v in enumerate(samples) if v != 0]
    return (sound[0], sound[-1] + 1) if sound else None


class VolumeTest(unittest.TestCase):
    def record(self, volume):
        with e2e.TempDir() as tmp:
            file = os.path.join(tmp, "audio.raw")
            done, elapsed = probe("beep", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=file,
                                  SDL_DISKAUDIODELAY="0", SIXTEEN_VOLUME=volume)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            samples = array.array("h")
            with open(file, "rb") as f:
                samples.frombytes(f.read())
        # The beep's tone and the 8 ticks after it are awaited at every volume.
        self.assertGreaterEqual(elapsed, 8 / e2e.TICKS_PER_SECOND - 0.06, volume)
        return samples

    def test_amplitude_scales_and_timing_does_not(self):
        full = self.record("100")
        start, end = tone_span(full)
        peak = max(abs(v) for v in full)
        for volume in ("40", "1"):
            with self.subTest(volume=volume):
                samples = self.record(volume)
                span = tone_span(samples)
                self.assertIsNotNone(span, "nothing was played")
                # The same length to within the fades' first and last samples, which round to 0
                # at a low volume.
                self.assertAlmostEqual((span[1] - span[0]) / e2e.SAMPLE_RATE,
                                       (end - start) / e2e.SAMPLE_RATE, delta=0.002)
                self.assertAlmostEqual(max(abs(v) for v in samples) / peak, int(volume) / 100,
                                       delta=0.01)

    def test_volume_0_writes_silence_of_the_same_length(self):
        samples = self.record("0")
        self.assertIsNone(tone_span(samples), "a tone at volume 0")
        self.assertGreaterEqual(len(samples), round(SECONDS * e2e.SAMPLE_RATE))

    def test_volume_0_rings_no_bell(self):
        for volume, rings in [("0", False), ("100", True)]:
            with self.subTest(volume=volume):
                pid, fd = pty.fork()
                if pid == 0:
                    env = e2e.clean_environment(SDL_AUDIODRIVER="nosuch", SIXTEEN_VOLUME=volume)
                    os.execve(e2e.executable("window_probe"), ["window_probe", "beep"], env)
                output, deadline = b"", time.monotonic() + 30
                while time.monotonic() < deadline:
                    if not select.select([fd], [], [], 1)[0]:
                        continue
                    try:
                        chunk = os.read(fd, 1024)
                    except OSError:
                        break
                    if not chunk:
                        break
                    output += chunk
                _, status = os.waitpid(pid, 0)
                os.close(fd)
                self.assertEqual(os.waitstatus_to_exitcode(status), 0, output)
                self.assertEqual(b"\a" in output, rings, output)

    def test_unknown_values(self):
        for value in ("101", "-1", "50%", "loud", "1e2"):
            with self.subTest(value=value):
                done, _ = probe("beep", SIXTEEN_VOLUME=value, SDL_AUDIODRIVER="dummy")
                self.assertEqual((done.returncode, done.stdout, done.stderr), (2, "", (
                    "probe: SIXTEEN_VOLUME must be a whole number from 0 to 100\n")))


if __name__ == "__main__":
    e2e.main()
