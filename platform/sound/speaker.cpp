// Tones through SDL audio: the tone of platform/host/tone.hpp, handed to SDL's queue and played
// by SDL's audio thread.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/host/tone.hpp"
#include "sdl_setup.hpp"
#include "window.hpp"

namespace sixteen::window {

namespace {

constexpr int sample_rate = host::tone_sample_rate;
constexpr int buffer_samples = 1024;
constexpr long long ns_per_second = 1000000000LL;
constexpr long long tick_ns = static_cast<long long>(ns_per_second * seconds_per_tick);

std::vector<std::int16_t> square_wave(double frequency_hz, double seconds, double level_scale) {
  const std::uint64_t count = host::tone_samples(seconds);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i)
    samples[static_cast<std::size_t>(i)] = host::tone_sample(i, count, frequency_hz, level_scale);
  return samples;
}

class SdlSpeaker final : public Speaker {
 public:
  SdlSpeaker(Clock& clock, std::function<void()> bell, const EndRequest& end, int volume)
      : clock_(clock), bell_(std::move(bell)), end_(end), level_scale_(volume / 100.0) {}

  ~SdlSpeaker() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    release_sdl();
  }

  void queue_tone(double frequency_hz, double seconds) override {
    if (!tried_) open();
    const long long now = monotonic_ns();
    const long long length = static_cast<long long>(std::max(0.0, seconds) * ns_per_second);
    const std::vector<std::int16_t> samples = device_ != 0
                                                  ? square_wave(frequency_hz, seconds, level_scale_)
                                                  : std::vector<std::int16_t>{};
    const auto bytes = static_cast<Uint32>(samples.size() * sizeof(std::int16_t));
    if (device_ == 0 || SDL_QueueAudio(device_, samples.data(), bytes) != 0) {
      if (level_scale_ > 0) bell_();  // volume 0 silences the bell that stands in too
      ends_ns_ = std::max(ends_ns_, now) + length;
      return;
    }
    // A tone queued after silence starts once the device has played what it already holds.
    ends_ns_ = std::max(ends_ns_, now + buffer_ns()) + length;
  }

  void wait_until_drained() override {
    wait_until(ends_ns_);
    if (device_ == 0) return;
    // A device slower than its nominal rate: wait for what SDL still holds, then for the
    // device's own buffer.
    for (int round = 0; round < 8; ++round) {
      const Uint32 left = SDL_GetQueuedAudioSize(device_);
      if (left == 0 || end_.requested()) break;
      wait_until(monotonic_ns() + bytes_ns(left));
    }
  }

  void silence() override {
    if (device_ != 0) SDL_ClearQueuedAudio(device_);
    ends_ns_ = 0;
  }

 private:
  // The first tone opens the device; a failure is final, and the bell stands in for every tone.
  void open() {
    tried_ = true;
    prepare_sdl();
    const QuietErrors quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return release_sdl();
    SDL_AudioSpec wanted{};
    wanted.freq = sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = buffer_samples;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      release_sdl();
      return;
    }
    SDL_PauseAudioDevice(device_, 0);
  }

  static long long buffer_ns() { return buffer_samples * ns_per_second / sample_rate; }
  static long long bytes_ns(Uint32 bytes) {
    return static_cast<long long>(bytes / sizeof(std::int16_t)) * ns_per_second / sample_rate +
           buffer_ns();
  }

  // Waits in whole ticks through the clock, which keeps a window live, and the rest exactly.
  void wait_until(long long at_ns) {
    for (;;) {
      const long long left = at_ns - monotonic_ns();
      if (left <= 0 || end_.requested()) return;
      if (left > tick_ns) {
        clock_.wait_for_tick_change();
      } else {
        sleep_until_ns(at_ns);
      }
    }
  }

  Clock& clock_;
  std::function<void()> bell_;
  const EndRequest& end_;
  double level_scale_;  // the volume, 0 to 1: only the samples' amplitude, never their timing
  bool tried_ = false;
  SDL_AudioDeviceID device_ = 0;
  long long ends_ns_ = 0;  // CLOCK_MONOTONIC, when the last queued tone has played
};

}  // namespace

std::unique_ptr<Speaker> make_speaker(Clock& clock, std::function<void()> bell,
                                      const EndRequest& end, int volume) {
  return std::make_unique<SdlSpeaker>(clock, std::move(bell), end, volume);
}

}  // namespace sixteen::window
