// Tones through SDL audio: the tone of platform/host/tone.hpp, handed to SDL's queue and played
// by SDL's audio thread.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/host/monotonic.hpp"
#include "platform/host/tone.hpp"
#include "platform/window/sdl_setup.hpp"
#include "sound.hpp"
#include "timed_speaker.hpp"

namespace sixteen::sound {

using host::monotonic_ns;
using window::prepare_sdl;
using window::QuietErrors;
using window::release_sdl;

namespace {

constexpr int sample_rate = host::tone_sample_rate;
constexpr int buffer_samples = 1024;

std::vector<std::int16_t> square_wave(double frequency_hz, double seconds, double level_scale) {
  const std::uint64_t count = host::tone_samples(seconds);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i)
    samples[static_cast<std::size_t>(i)] = host::tone_sample(i, count, frequency_hz, level_scale);
  return samples;
}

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

}  // namespace sixteen::sound
