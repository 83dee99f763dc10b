// Tones through SDL audio: the tone of platform/host/tone.hpp, handed to SDL's queue and played
// by SDL's audio thread.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/host/monotonic.hpp"
#include "platform/host/tone.hpp"
#include "platform/window/sdl_setup.hpp"
#include "sound.hpp"

namespace sixteen::sound {

using host::monotonic_ns;
using host::sleep_until_ns;
using window::prepare_sdl;
using window::QuietErrors;
using window::release_sdl;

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

// What both speakers share: the tones' timing, and the bell in a tone's place.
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
  double level_scale_ = 1;  // the volume, 0 to 1: only the samples' amplitude, never their timing
  long long ends_ns_ = 0;   // CLOCK_MONOTONIC, when the last queued tone has played
};

class BellSpeaker final : public TimedSpeaker {
 public:
  using TimedSpeaker::TimedSpeaker;
  void queue_tone(double, double seconds) override { ring(monotonic_ns(), length_ns(seconds)); }
  void wait_until_drained() override { wait_until(ends_ns_); }
};

class AudioSpeaker final : public TimedSpeaker {
 public:
  AudioSpeaker(const machine::SpeakerRequest& request, SDL_AudioDeviceID device)
      : TimedSpeaker(request), device_(device) {
    SDL_PauseAudioDevice(device_, 0);
  }

  ~AudioSpeaker() override {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    release_sdl();
  }

  void queue_tone(double frequency_hz, double seconds) override {
    const long long now = monotonic_ns();
    const long long length = length_ns(seconds);
    const std::vector<std::int16_t> samples = square_wave(frequency_hz, seconds, level_scale_);
    const auto bytes = static_cast<Uint32>(samples.size() * sizeof(std::int16_t));
    if (SDL_QueueAudio(device_, samples.data(), bytes) != 0) return ring(now, length);
    // A tone queued after silence starts once the device has played what it already holds.
    ends_ns_ = std::max(ends_ns_, now + buffer_ns()) + length;
  }

  void wait_until_drained() override {
    wait_until(ends_ns_);
    // A device slower than its nominal rate: wait for what SDL still holds, then for the
    // device's own buffer.
    for (int round = 0; round < 8; ++round) {
      const Uint32 left = SDL_GetQueuedAudioSize(device_);
      if (left == 0 || end_.requested()) break;
      wait_until(monotonic_ns() + bytes_ns(left));
    }
  }

  void silence() override {
    SDL_ClearQueuedAudio(device_);
    TimedSpeaker::silence();
  }

 private:
  static long long buffer_ns() { return buffer_samples * ns_per_second / sample_rate; }
  static long long bytes_ns(Uint32 bytes) {
    return static_cast<long long>(bytes / sizeof(std::int16_t)) * ns_per_second / sample_rate +
           buffer_ns();
  }

  SDL_AudioDeviceID device_;
};

}  // namespace

bool read_volume(const char* value, int& volume, std::string& error) {
  volume = 100;
  const std::string_view text = value == nullptr ? "" : value;
  if (text.empty()) return true;
  int read = 0;
  bool digits = text.size() <= 3;
  for (const char c : text) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) read = read * 10 + (c - '0');
  }
  if (!digits || read > 100) {
    error = "SIXTEEN_VOLUME must be a whole number from 0 to 100";
    return false;
  }
  volume = read;
  return true;
}

bool check_volume(std::string& error) {
  int volume = 0;
  return read_volume(std::getenv("SIXTEEN_VOLUME"), volume, error);
}

// Opened at the first tone, so that a program that plays none opens no device.
std::unique_ptr<Speaker> try_audio(const machine::SpeakerRequest& request,
                                   machine::Refusal& refusal) {
  prepare_sdl();
  const QuietErrors quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    refusal.reason = SDL_GetError();
    release_sdl();
    return nullptr;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = sample_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = buffer_samples;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device == 0) {
    refusal.reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    release_sdl();
    return nullptr;
  }
  return std::make_unique<AudioSpeaker>(request, device);
}

std::unique_ptr<Speaker> try_bell(const machine::SpeakerRequest& request, machine::Refusal&) {
  return std::make_unique<BellSpeaker>(request);
}

}  // namespace sixteen::sound
