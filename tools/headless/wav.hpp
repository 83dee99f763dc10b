// The speaker's tones as a WAV file: 16-bit mono at the real speaker's rate, each tone the same
// square wave with the same ramps (platform/host/tone.hpp), silence elsewhere.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/host/tone.hpp"

namespace sixteen::wav {

inline constexpr int sample_rate = host::tone_sample_rate;

struct Tone {
  long double queued_seconds;  // from the start of the sound
  double frequency_hz;
  double seconds;
};

// The longest sound a WAV file holds (its sizes are 32 bits): about 12 hours 25 minutes.
inline constexpr std::uint64_t max_samples = (0xFFFFFFFFull - 36) / 2;

// The size of the file of `seconds` of sound, header included.
std::uint64_t file_bytes(long double seconds);

// Writes `seconds` of sound into `path` whole; each tone in `tones` (in the order queued) starts
// when queued or when the tone before it ends, whichever is later, and what lies past the end is
// cut. Returns an empty string on success, else what went wrong.
std::string write(const std::string& path, std::span<const Tone> tones, long double seconds);

}  // namespace sixteen::wav
