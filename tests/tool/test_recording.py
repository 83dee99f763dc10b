"""End-to-end tests of the headless tool's recordings (--record, --sound and their clips):
python3 test_recording.py PATH-TO-headless [PATH-TO-headless_failing_new]"""

import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from png_reader import Png  # noqa: E402
from gif_reader import Gif  # noqa: E402
import constants  # noqa: E402

if len(sys.argv) < 2:
    sys.exit("usage: test_recording.py PATH-TO-headless [unittest options]")
HEADLESS = os.path.abspath(sys.argv.pop(1))
FAILING_NEW = (os.path.abspath(sys.argv.pop(1))
               if len(sys.argv) > 1 and os.path.isfile(sys.argv[1]) else None)
TIMEOUT = 120
NUMBERS = constants.load(os.path.dirname(HEADLESS))
TICKS_PER_SECOND = NUMBERS["ticksPerSecond"]
HOLD = 200  # the last frame's further hold, in hundredths
RATE = NUMBERS["tone"]["sampleRate"]


def hundredths(ticks):
    return round(ticks * 100 / TICKS_PER_SECOND)


def shown_4_3(png):
    """A picture as the 4:3 screen shows it: nearest-neighbour to 640x480."""
    out = bytearray()
    for y in range(480):
        row = png.pixels[y * png.height // 480 * png.width:][:png.width]
        out += bytes(row[x * png.width // 640] for x in range(640))
    return bytes(out)


class RecordingTest(unittest.TestCase):
    def setUp(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.dir = directory.name

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_tool(self, *args, ok=True, tool=HEADLESS, **kwargs):
        done = subprocess.run([tool, *args], cwd=self.dir, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=TIMEOUT, **kwargs)
        leftovers = [n for n in os.listdir(self.dir) if n.endswith(".part")]
        self.assertEqual(leftovers, [], f"partial files after {args}")
        if ok:
            self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def trace(self, program, keys="{enter}", *args):
        """The (tick, service) of each call, numbered from 1."""
        self.run_tool(program, "--keys", keys, "--trace", "run.trace", *args)
        with open(self.path("run.trace"), encoding="utf-8") as file:
            calls = [line.split()[:2] for line in file]
        return [(int(tick), service) for tick, service in calls]

    def shots(self, program, numbers, keys="{enter}", *args):
        shot_args = [a for n in numbers for a in ("--shot-before", str(n), f"shot{n}.png")]
        self.run_tool(program, "--keys", keys, *shot_args, *args)
        return {n: Png(self.path(f"shot{n}.png")) for n in numbers}

    def total(self, gif):
        return sum(delay for _, delay in gif.frames)


class FramesTest(RecordingTest):
    def test_frames_are_the_screens_when_time_passes(self):
        calls = self.trace("tiles")
        pauses = [n for n, (_, service) in enumerate(calls, 1) if service == "pause"]
        chosen = pauses[:3] + pauses[len(pauses) // 2:][:2] + pauses[-2:]
        shots = self.shots("tiles", chosen)
        self.run_tool("tiles", "--keys", "{enter}", "--record", "r.gif", "--record-pixels",
                      "--screen", "end.png")
        gif = Gif(self.path("r.gif"))
        self.assertEqual((gif.width, gif.height, gif.loops), (640, 480, True))
        self.assertEqual(gif.palette[:16], Png(self.path("end.png")).palette)
        for number in chosen:
            with self.subTest(call=number):
                # Inside the pause's first tick, which lasts over five hundredths.
                at = hundredths(calls[number - 1][0]) + 2
                self.assertEqual(gif.frame_at(at), bytes(shots[number].pixels))
        # The exit prompt ends the recording and is held; the delays add up to the run's time.
        self.assertEqual(gif.frames[-1][0], bytes(Png(self.path("end.png")).pixels))
        self.assertGreaterEqual(gif.frames[-1][1], HOLD)
        run_seconds = calls[-1][0] / TICKS_PER_SECOND
        self.assertAlmostEqual((self.total(gif) - HOLD) / 100, run_seconds, delta=0.01)
        # Only the frames of a change: far fewer than pauses when the screen holds still.
        self.assertLessEqual(len(gif.frames), len(pauses) + 1)

    def test_shape(self):
        # rays draws in mode 9 without pausing: unpaced, its recording is the finished picture.
        self.run_tool("rays", "--keys", "{enter}", "--record", "r.gif", "--screen", "end.png")
        self.run_tool("rays", "--keys", "{enter}", "--record", "p.gif", "--record-pixels")
        end = Png(self.path("end.png"))
        shown, own = Gif(self.path("r.gif")), Gif(self.path("p.gif"))
        self.assertEqual((shown.width, shown.height, len(shown.frames)), (640, 480, 1))
        self.assertEqual(shown.frames[0], (shown_4_3(end), HOLD))
        self.assertEqual((own.width, own.height), (640, 350))
        self.assertEqual(own.frames[0][0], bytes(end.pixels))

    def test_pace_shows_drawing(self):
        calls = self.trace("rays")
        drawing = [n for n, (_, service) in enumerate(calls, 1)
                   if service in ("draw_line", "clear_screen")]
        until = drawing[40]
        # After each drawing call one tick of the recording: the line, then the cleared screen.
        numbers = [n + 1 for n in drawing[:40]]
        shots = self.shots("rays", numbers)
        self.run_tool("rays", "--keys", "{enter}", "--record", "r.gif", "--record-pace", "1",
                      "--record-until", str(until), "--trace", "paced.trace")
        with open(self.path("paced.trace"), encoding="utf-8") as a, \
                open(self.path("run.trace"), encoding="utf-8") as b:
            # The pace is the recording's own time: the program's clock does not see it.
            self.assertEqual(a.read(), b.read())
        gif = Gif(self.path("r.gif"))
        for tick, number in enumerate(numbers):
            with self.subTest(tick=tick):
                at = (hundredths(tick) + hundredths(tick + 1)) // 2
                self.assertEqual(gif.frame_at(at), shown_4_3(shots[number]))
        self.assertEqual(self.total(gif) - HOLD, hundredths(40))


class ScreenShapeTest(RecordingTest):
    def test_pictures_in_the_recordings_shape(self):
        # Rings' mode 9 (640x350) as the GIF shows it, its shot before a call too.
        self.run_tool("rings", "--keys", "{enter}", "--record", "r.gif", "--screen", "end.png",
                      "--screen-shape", "4:3", "--shot-before", "40", "shot.png")
        self.run_tool("rings", "--keys", "{enter}", "--shot-before", "40", "pixels.png",
                      "--screen-shape=pixels")
        end, shot, pixels = (Png(self.path(n)) for n in ("end.png", "shot.png", "pixels.png"))
        self.assertEqual((end.width, end.height, pixels.width, pixels.height), (640, 480, 640, 350))
        self.assertEqual(bytes(end.pixels), Gif(self.path("r.gif")).frames[-1][0])
        self.assertEqual(bytes(shot.pixels), shown_4_3(pixels))

    def test_shape_needs_a_picture_and_a_known_value(self):
        for args, said in ((["--screen-shape", "4:3"], "--screen-shape needs --screen"),
                           (["--screen", "s.png", "--screen-shape", "16:9"],
                            "--screen-shape: 16:9 is not 4:3 or pixels")):
            with self.subTest(args=args):
                done = self.run_tool("rings", *args, ok=False)
                self.assertEqual(done.returncode, 2)
                self.assertIn(said, done.stderr)


class ClipTest(RecordingTest):
    def test_from_and_until(self):
        calls = self.trace("tiles")
        pauses = [n for n, (_, service) in enumerate(calls, 1) if service == "pause"]
        first, last = pauses[100], pauses[130]
        shots = self.shots("tiles", [first, last])
        self.run_tool("tiles", "--keys", "{enter}", "--record", "r.gif", "--record-pixels",
                      "--record-from", str(first), "--record-until", str(last))
        gif = Gif(self.path("r.gif"))
        self.assertEqual(gif.frames[0][0], bytes(shots[first].pixels))
        self.assertEqual(gif.frames[-1][0], bytes(shots[last].pixels))
        ticks = calls[last - 1][0] - calls[first - 1][0]
        self.assertAlmostEqual((self.total(gif) - HOLD) / 100, ticks / TICKS_PER_SECOND,
                               delta=0.01)


class SoundTest(RecordingTest):
    def test_counters_tones(self):
        calls = self.trace("counter")
        beep = next(n for n, (_, service) in enumerate(calls, 1) if service == "beep")
        first = beep - 8  # a few calls of silence before
        self.run_tool("counter", "--keys", "{enter}", "--sound", "s.wav",
                      "--record-from", str(first))
        with wave.open(self.path("s.wav")) as sound:
            self.assertEqual((sound.getnchannels(), sound.getsampwidth(), sound.getframerate()),
                             (1, 2, RATE))
            raw = sound.readframes(sound.getnframes())
        samples = [int.from_bytes(raw[i:i + 2], "little", signed=True)
                   for i in range(0, len(raw), 2)]
        start_tick = calls[first - 1][0]
        self.assertAlmostEqual(len(samples), (calls[-1][0] - start_tick) / TICKS_PER_SECOND * RATE,
                               delta=1)
        # Tones: runs of sound between stretches of silence longer than a cycle.
        tones, begin, quiet = [], None, 0
        for i, sample in enumerate(samples + [0] * 200):
            if sample != 0:
                if begin is None:
                    begin = i
                quiet = 0
            elif begin is not None:
                quiet += 1
                if quiet > 100:
                    tones.append((begin, i - quiet + 1))
                    begin = None
        self.assertEqual(len(tones), 5)
        for k, (begin, end) in enumerate(tones):
            with self.subTest(tone=k):
                # Five beeps of one call, eight ticks apart, from the tick the trace shows.
                tick = calls[beep - 1][0] + 8 * k - start_tick
                self.assertAlmostEqual(begin, tick / TICKS_PER_SECOND * RATE, delta=2)
                self.assertAlmostEqual((end - begin) / RATE, 0.247, delta=0.001)
                rises = sum(1 for i in range(begin + 1, end)
                            if samples[i - 1] <= 0 < samples[i])
                self.assertAlmostEqual(rises / ((end - begin) / RATE), 799.7, delta=8)
                self.assertEqual(max(samples[begin:end]), round(0.15 * 32767))

    def test_silence_is_as_long_as_the_run(self):
        self.run_tool("tiles", "--keys", "{enter}", "--sound", "s.wav", "--trace", "t")
        with open(self.path("t"), encoding="utf-8") as file:
            last_tick = int(file.read().splitlines()[-1].split()[0])
        with wave.open(self.path("s.wav")) as sound:
            self.assertAlmostEqual(sound.getnframes(), last_tick / TICKS_PER_SECOND * RATE,
                                   delta=1)
            self.assertEqual(set(sound.readframes(sound.getnframes())), {0})


    def test_a_large_sound_is_said_before_it_is_written(self):
        # Counter's whole run waits 91.6 minutes for its end; /dev/null takes the 527 MB.
        done = self.run_tool("counter", "--keys", "{enter}", "--sound", "/dev/null")
        self.assertEqual(done.stderr, "headless: /dev/null: the sound is 91.6 minutes, 527 MB; "
                         "writing it all (--record-from and --record-until cut it)\n")
        beep = next(n for n, (_, service) in enumerate(self.trace("counter"), 1)
                    if service == "beep")
        done = self.run_tool("counter", "--keys", "{enter}", "--sound", "s.wav",
                             "--record-from", str(beep - 8))
        self.assertEqual(done.stderr, "")


class RecordingErrorTest(RecordingTest):
    def test_command_line_errors(self):
        for args, named in [
            (["--record-pace", "3"], "--record-pace needs --record"),
            (["--record-pixels"], "--record-pixels needs --record"),
            (["--record-from", "3"], "--record-from needs --record or --sound"),
            (["--sound", "s.wav", "--record-pace", "2"], "--record-pace needs --record"),
            (["--record", "r.gif", "--record-pace", "0"], "--record-pace: 0"),
            (["--record", "r.gif", "--record-from", "x"], "--record-from: x"),
            (["--record", "r.gif", "--record-from", "5", "--record-until", "5"],
             "--record-until 5 must come after --record-from 5"),
            (["--record", "r.gif", "--record", "q.gif"], "--record is given twice"),
            (["--sound", "s.wav", "--sound", "q.wav"], "--sound is given twice"),
            (["--record", "r.gif", "--record-pixels", "--record-pixels"],
             "--record-pixels is given twice"),
            (["--record", ""], "--record needs a file name"),
            (["--record", "r.gif", "--sound", "r.gif"], "would overwrite each other"),
            (["--record", "r.gif", "--text", "r.gif.part"], "would overwrite each other"),
        ]:
            with self.subTest(args=args):
                done = self.run_tool("face", "--trace", "t", *args, ok=False)
                self.assertEqual(done.returncode, 2)
                self.assertIn(named, done.stderr)
                self.assertEqual(os.listdir(self.dir), [])

    def test_clip_past_the_last_call(self):
        for option in ("--record-from", "--record-until"):
            with self.subTest(option=option):
                done = self.run_tool("face", "--keys", "{enter}", "--record", "r.gif",
                                     "--sound", "s.wav", option, "99", "--text", "x", ok=False)
                self.assertEqual(done.returncode, 2)
                self.assertIn(f"{option} 99: the program made only 10 service calls",
                              done.stderr)
                self.assertTrue(os.path.exists(self.path("x")))  # the other outputs stand
                if option == "--record-from":
                    self.assertFalse(os.path.exists(self.path("r.gif")))
                    self.assertFalse(os.path.exists(self.path("s.wav")))
                for name in os.listdir(self.dir):
                    os.unlink(self.path(name))

    def test_files_that_cannot_be_written(self):
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

        for option in ("--record", "--sound"):
            with self.subTest(option=option):
                missing = os.path.join("missing", "out")
                done = self.run_tool("face", "--keys", "{enter}", option, missing, ok=False)
                self.assertEqual(done.returncode, 2)
                self.assertIn(missing, done.stderr)
                # Too large for the limit: no part of it is left.
                done = self.run_tool("tiles", "--keys", "{enter}", option, "out", ok=False,
                                     preexec_fn=small_files)
                self.assertEqual(done.returncode, 2)
                self.assertIn("out", done.stderr)
                self.assertFalse(os.path.exists(self.path("out")))


@unittest.skipIf(FAILING_NEW is None, "no tool with an allocator that runs out")
class RecordingOutOfMemoryTest(RecordingTest):
    ARGS = ["face", "--keys", "{enter}", "--record", "r.gif", "--sound", "s.wav"]

    def run_failing(self, **variables):
        env = dict(os.environ, **variables)
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":allocator_may_return_null=1"
        return self.run_tool(*self.ARGS, tool=FAILING_NEW, env=env, ok=False)

    def test_every_allocation_failing(self):
        # Memory gone for good from allocation N on, and only allocation N failing, as when one
        # large request finds no room while smaller ones still do: the encoder must not turn
        # that into an encoding error of its own or a file with a hole.
        counted = self.run_failing(SIXTEEN_COUNT_ALLOCATIONS="1")
        self.assertEqual(counted.returncode, 0, counted.stderr)
        total = int(re.fullmatch(r"allocations: (\d+)\n", counted.stderr).group(1))
        whole = {}
        for name in ("r.gif", "s.wav"):
            with open(self.path(name), "rb") as file:
                whole[name] = file.read()
        for once in (False, True):
            for number in range(1, total + 1):
                with self.subTest(allocation=number, once=once):
                    for name in os.listdir(self.dir):
                        os.unlink(self.path(name))
                    variables = {"SIXTEEN_FAILING_ALLOCATION": str(number)}
                    if once:
                        variables["SIXTEEN_FAILING_ONCE"] = "1"
                    done = self.run_failing(**variables)
                    self.assertEqual((done.returncode, done.stderr),
                                     (2, "headless: out of memory\n"))
                    for name in os.listdir(self.dir):
                        with open(self.path(name), "rb") as file:
                            self.assertEqual(file.read(), whole[name], name)

class AddressSpaceTest(RecordingTest):
    """The process short of address space, as under ulimit -v: the C allocations (the encoder's
    code table) return null where the tool's throw, and a large one fails while small ones
    still succeed."""

    ARGS = ["rings", "--keys", "{enter}", "--record", "r.gif", "--record-pace", "1000"]

    def run_limited(self, kilobytes, *args):
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (kilobytes * 1024, kilobytes * 1024))
        for name in os.listdir(self.dir):
            os.unlink(self.path(name))
        return self.run_tool(*args, preexec_fn=limit, ok=False)

    def least_limit(self, works, low, high):
        """The least limit in kilobytes from low to high (where it works) that works."""
        while high - low > 64:
            middle = (low + high) // 2
            low, high = (low, middle) if works(middle) else (middle, high)
        return high

    def test_every_limit_is_out_of_memory_or_the_whole_file(self):
        most = 1 << 20  # a gigabyte
        if self.run_limited(most, "--version").returncode != 0:
            self.skipTest("this build cannot start under a limit (a sanitizer reserves terabytes)")
        starts = self.least_limit(
            lambda kb: self.run_limited(kb, "--version").returncode == 0, 1024, most)
        self.assertEqual(self.run_limited(most, *self.ARGS).returncode, 0)
        with open(self.path("r.gif"), "rb") as file:
            whole = file.read()
        records = self.least_limit(
            lambda kb: self.run_limited(kb, *self.ARGS).returncode == 0, starts, most)
        self.assertGreater(records, starts)
        steps = 24
        for kilobytes in sorted({starts + (records - starts) * k // steps for k in range(steps)}):
            with self.subTest(kilobytes=kilobytes):
                done = self.run_limited(kilobytes, *self.ARGS)
                if done.returncode == 0:
                    with open(self.path("r.gif"), "rb") as file:
                        self.assertEqual(file.read(), whole)
                else:
                    self.assertEqual((done.returncode, done.stderr),
                                     (2, "headless: out of memory\n"))
                    self.assertFalse(os.path.exists(self.path("r.gif")))


if __name__ == "__main__":
    unittest.main()
