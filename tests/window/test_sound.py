"""End-to-end tests of the speaker: a beep recorded by SDL's disk audio driver, and the ways
without an audio device.

python3 test_sound.py BIN-DIRECTORY [unittest options]"""

import array
import os
import subprocess
import time
import unittest

import e2e
import pty_harness  # beside png_reader, which e2e finds

FREQUENCY = 799.7
SECONDS = 0.247


def probe(routine, timeout=60, **env):
    started = time.monotonic()
    done = subprocess.run([e2e.executable("window_probe"), routine],
                          env=e2e.clean_environment(**env), stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=timeout)
    return done, time.monotonic() - started


class RecordedBeepTest(unittest.TestCase):
    def setUp(self):
        self.tmp = self.enterContext(e2e.TempDir())
        self.file = os.path.join(self.tmp, "audio.raw")

    def record(self, routine):
        done, _ = probe(routine, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.file,
                        SDL_DISKAUDIODELAY="0")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")

    def test_beep_is_a_square_wave_of_799_7_hz_for_0_247_s(self):
        self.record("beep")
        samples = array.array("h")  # mono, signed 16 bits, the machine's byte order
        with open(self.file, "rb") as file:
            samples.frombytes(file.read())
        sound = [i for i, v in enumerate(samples) if v != 0]
        self.assertTrue(sound, "nothing was played")
        tone = samples[sound[0]:sound[-1] + 1]
        self.assertAlmostEqual(len(tone) / e2e.SAMPLE_RATE, SECONDS, delta=0.010)
        crossings = [i for i in range(1, len(tone)) if (tone[i - 1] < 0) != (tone[i] < 0)]
        frequency = (len(crossings) - 1) / 2 / ((crossings[-1] - crossings[0]) / e2e.SAMPLE_RATE)
        self.assertAlmostEqual(frequency, FREQUENCY, delta=FREQUENCY / 100)
        # A square wave at a moderate level, faded in and out rather than clicking.
        peak = max(abs(v) for v in tone)
        self.assertTrue(32767 * 0.05 < peak < 32767 * 0.5, peak)
        self.assertGreater(sum(1 for v in tone if abs(v) == peak) / len(tone), 0.9)
        for end in (tone[:3], tone[-3:]):
            self.assertTrue(all(abs(v) < peak / 10 for v in end), list(end))

    def test_no_device_opens_without_a_tone(self):
        self.record("silent")
        self.assertFalse(os.path.exists(self.file), "the audio device opened at start-up")


class NoDeviceTest(unittest.TestCase):
    def test_audio_driver_that_fails(self):
        done, elapsed = probe("beep", SDL_AUDIODRIVER="nosuch")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        self.assertGreaterEqual(elapsed, 8 / e2e.TICKS_PER_SECOND - 0.06,
                                "the beep's 8 ticks were not awaited")

    def test_bell_in_a_terminal(self):
        # In a terminal, a tone that cannot be played rings the terminal's bell.
        terminal = pty_harness.Pty([e2e.executable("window_probe"), "beep"],
                                   e2e.clean_environment(SDL_AUDIODRIVER="nosuch"))
        self.addCleanup(terminal.close)
        self.assertEqual(terminal.wait_exit(), 0, terminal.output)
        self.assertIn(b"\a", terminal.output)


if __name__ == "__main__":
    e2e.main()
