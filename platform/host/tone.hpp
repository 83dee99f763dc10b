// The speaker's tone as samples: a square wave faded in and out over a millisecond and a half so
// that it does not click. The window's speaker plays it; the headless tool writes it to WAV.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sixteen::host {

inline constexpr int tone_sample_rate = 48000;
inline constexpr double tone_fade_seconds = 0.0015;
inline constexpr double tone_level = 0.15;  // of full scale at volume 100: a square wave is loud

// The samples a tone of `seconds` has.
inline std::uint64_t tone_samples(double seconds) {
  return static_cast<std::uint64_t>(std::lround(std::max(0.0, seconds) * tone_sample_rate));
}

// Sample `i` of a tone of `count` samples at `frequency_hz`, at `level_scale` of its level.
inline std::int16_t tone_sample(std::uint64_t i, std::uint64_t count, double frequency_hz,
                                double level_scale = 1.0) {
  const double fade = tone_fade_seconds * tone_sample_rate;
  const double cycles_per_sample = frequency_hz / tone_sample_rate;
  const double phase = std::fmod(static_cast<double>(i) * cycles_per_sample, 1.0);
  const double edge = static_cast<double>(std::min(i + 1, count - i));
  const double gain = std::min(1.0, edge / (fade + 1));
  const double level = (phase < 0.5 ? 1.0 : -1.0) * gain * tone_level * level_scale;
  return static_cast<std::int16_t>(std::lround(level * 32767));
}

}  // namespace sixteen::host
