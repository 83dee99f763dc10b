// What the bell and the audio device share: the tones' timing, and the bell in a tone's place.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/host/monotonic.hpp"
#include "platform/speaker.hpp"
#include "sound.hpp"

namespace sixteen::sound {

constexpr long long ns_per_second = 1000000000LL;
constexpr long long tick_ns = static_cast<long long>(ns_per_second * seconds_per_tick);

class TimedSpeaker : public Speaker {
 public:
  explicit TimedSpeaker(const machine::SpeakerRequest& request)
      : clock_(request.clock), bell_(request.bell), end_(request.end) {
    std::string unused;
    int volume = 100;
    read_volume(std::getenv("SIXTEEN_VOLUME"), volume, unused);  // checked at start
    level_scale_ = volume / 100.0;
  }

  void silence() override { ends_ns_ = 0; }

 protected:
  static long long length_ns(double seconds) {
    return static_cast<long long>(std::max(0.0, seconds) * ns_per_second);
  }

  // The tone not played: the bell instead, the wait as long.
  void ring(long long now, long long length) {
    if (level_scale_ > 0) bell_();  // volume 0 silences the bell that stands in too
    ends_ns_ = std::max(ends_ns_, now) + length;
  }

  // Waits in whole ticks through the clock, which keeps a window live, and the rest exactly.
  void wait_until(long long at_ns) {
    for (;;) {
      const long long left = at_ns - host::monotonic_ns();
      if (left <= 0 || end_.requested()) return;
      if (left > tick_ns) {
        clock_.wait_for_tick_change();
      } else {
        host::sleep_until_ns(at_ns);
      }
    }
  }

  Clock& clock_;
  std::function<void()> bell_;
  const EndRequest& end_;
  double level_scale_ = 1;  // the volume, 0 to 1: only the samples' amplitude, never their timing
  long long ends_ns_ = 0;   // CLOCK_MONOTONIC, when the last queued tone has played
};

}  // namespace sixteen::sound
