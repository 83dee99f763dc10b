// The speakers as the machine opens them, from the first tone: their waits with SDL audio
// drivers that play nothing aloud, and the bell where no device opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/host/system_clock.hpp"
#include "platform/machine.hpp"

namespace sixteen {
namespace {

// Opens speakers under an SDL driver named in the environment, set by each test before opening,
// and times their drains by the steady clock. Lower bounds show that a tone is waited for in full,
// upper bounds that a 5-second tone is cut short. Tests that ask for no end share this request.
const EndRequest no_end;

// The real clock, counting the tick waits the speaker leaves to it.
class CountingClock : public Clock {
 public:
  std::uint32_t ticks() override { return clock_.ticks(); }
  void wait_for_tick_change() override {
    ++waits;
    clock_.wait_for_tick_change();
  }
  int waits = 0;

 private:
  host::SystemClock clock_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class SpeakerTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so one test's driver does not carry over to the next.
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
  }
};

TEST_F(SpeakerTest, WithoutDeviceEachToneRingsTheBellAndLastsItsLength) {
  setenv("SDL_AUDIODRIVER", "nosuch", 1);
  CountingClock clock;
  int bells = 0;
  const auto speaker =
      machine::open_speaker({.clock = clock, .bell = [&] { ++bells; }, .end = no_end});
  const auto start = std::chrono::steady_clock::now();
  speaker->queue_tone(799.7, 0.2);
  speaker->queue_tone(799.7, 0.2);
  // Counted before the drain: each bell has rung by the time its queue_tone returns.
  EXPECT_EQ(bells, 2);
  speaker->wait_until_drained();
  EXPECT_GE(seconds_since(start), 0.4);
  EXPECT_GT(clock.waits, 0) << "long waits go through the clock, which keeps a window live";
}

TEST_F(SpeakerTest, DrainWaitsForTheToneEvenWhenTheDeviceTakesItAtOnce) {
  char path[] = "/tmp/sixteen-audio-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);
  // With no delay the disk driver takes samples unpaced, so an idle device does not mean that the
  // tone's time has passed.
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  CountingClock clock;
  int bells = 0;
  {
    // The inner scope destroys the speaker before the file it writes to is unlinked.
    const auto speaker =
        machine::open_speaker({.clock = clock, .bell = [&] { ++bells; }, .end = no_end});
    const auto start = std::chrono::steady_clock::now();
    speaker->queue_tone(799.7, 0.3);
    speaker->wait_until_drained();
    EXPECT_GE(seconds_since(start), 0.3);
  }
  // Shows that the disk device did open; the bell path waits out a tone too and would pass the
  // timing check.
  EXPECT_EQ(bells, 0);
  unlink(path);
}

// The user ends the program while a tone plays: the drain does not wait for it.
TEST_F(SpeakerTest, DrainEndsWhenTheProgramIsAskedToEnd) {
  setenv("SDL_AUDIODRIVER", "nosuch", 1);
  struct EndingClock : CountingClock {
    // Asks for the end after the first counted tick, early in the 5-second tone.
    void wait_for_tick_change() override {
      CountingClock::wait_for_tick_change();
      end.end(0);
    }
    EndRequest end;
  } clock;
  const auto speaker = machine::open_speaker({.clock = clock, .bell = [] {}, .end = clock.end});
  const auto start = std::chrono::steady_clock::now();
  speaker->queue_tone(799.7, 5);
  speaker->wait_until_drained();
  EXPECT_EQ(clock.waits, 1);
  EXPECT_LT(seconds_since(start), 4) << "the drain waited on after the end was asked";
}

TEST_F(SpeakerTest, SilenceEmptiesTheQueue) {
  setenv("SDL_AUDIODRIVER", "nosuch", 1);
  CountingClock clock;
  const auto speaker = machine::open_speaker({.clock = clock, .bell = [] {}, .end = no_end});
  const auto start = std::chrono::steady_clock::now();
  speaker->queue_tone(799.7, 5);
  // Without this call the drain below would last about 5 seconds.
  speaker->silence();
  speaker->wait_until_drained();
  EXPECT_LT(seconds_since(start), 4) << "the drain waited for a silenced tone";
}

}  // namespace
}  // namespace sixteen
