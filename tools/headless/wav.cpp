#include "wav.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "output_file.hpp"

namespace sixteen::wav {

namespace {

// As the window's speaker plays a tone.
constexpr double fade_seconds = 0.0015;
constexpr double volume = 0.15;

std::int16_t square_wave_sample(std::uint64_t i, std::uint64_t count, double frequency_hz) {
  const double fade = fade_seconds * sample_rate;
  const double cycles_per_sample = frequency_hz / sample_rate;
  const double phase = std::fmod(static_cast<double>(i) * cycles_per_sample, 1.0);
  const double edge = static_cast<double>(std::min(i + 1, count - i));
  const double gain = std::min(1.0, edge / (fade + 1));
  const double level = (phase < 0.5 ? 1.0 : -1.0) * gain * volume;
  return static_cast<std::int16_t>(std::lround(level * 32767));
}

void put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

struct Placed {
  std::int64_t start;  // before 0 for a tone that began before the sound
  std::uint64_t count;
  double frequency_hz;
};

}  // namespace

std::string write(const std::string& path, std::span<const Tone> tones, long double seconds) {
  const auto total =
      static_cast<std::uint64_t>(std::llround(std::max(0.0L, seconds) * sample_rate));
  if (total > max_samples)
    return path + ": the sound is longer than a WAV file can hold (" +
           std::to_string(max_samples / sample_rate / 60) + " minutes)";
  std::vector<Placed> placed;
  std::int64_t free_from = INT64_MIN;
  for (const Tone& tone : tones) {
    const std::int64_t queued = std::llround(tone.queued_seconds * sample_rate);
    const auto count =
        static_cast<std::uint64_t>(std::lround(std::max(0.0, tone.seconds) * sample_rate));
    const std::int64_t start = std::max(queued, free_from);
    free_from = start + static_cast<std::int64_t>(count);
    if (count > 0 && free_from > 0 && start < static_cast<std::int64_t>(total))
      placed.push_back({start, count, tone.frequency_hz});
  }

  headless::OutputFile file;
  if (std::string error = file.open(path); !error.empty()) return error;
  const auto data_bytes = static_cast<std::uint32_t>(total * 2);
  std::string header = "RIFF";
  put32(header, 36 + data_bytes);
  header += "WAVEfmt ";
  put32(header, 16);
  put16(header, 1);  // integer samples
  put16(header, 1);  // mono
  put32(header, sample_rate);
  put32(header, sample_rate * 2);
  put16(header, 2);
  put16(header, 16);
  header += "data";
  put32(header, data_bytes);
  if (std::fwrite(header.data(), 1, header.size(), file.stream()) != header.size())
    file.write_failed(errno);

  // Written a block at a time: a long run's silence needs no memory of its own.
  constexpr std::uint64_t block = 1 << 16;
  std::vector<unsigned char> bytes(block * 2);
  std::size_t next_tone = 0;
  for (std::uint64_t at = 0; at < total; at += block) {
    const std::uint64_t length = std::min(block, total - at);
    std::fill(bytes.begin(), bytes.end(), 0);
    const auto end_of = [](const Placed& tone) {
      return tone.start + static_cast<std::int64_t>(tone.count);
    };
    const auto block_start = static_cast<std::int64_t>(at);
    const auto block_end = static_cast<std::int64_t>(at + length);
    while (next_tone < placed.size() && end_of(placed[next_tone]) <= block_start) ++next_tone;
    for (std::size_t t = next_tone; t < placed.size() && placed[t].start < block_end; ++t) {
      const Placed& tone = placed[t];
      const auto from = static_cast<std::uint64_t>(std::max(tone.start, block_start));
      const auto to = static_cast<std::uint64_t>(std::min(end_of(tone), block_end));
      for (std::uint64_t s = from; s < to; ++s) {
        const auto sample = static_cast<std::uint16_t>(square_wave_sample(
            s - static_cast<std::uint64_t>(tone.start), tone.count, tone.frequency_hz));
        bytes[2 * (s - at)] = static_cast<unsigned char>(sample & 0xFF);
        bytes[2 * (s - at) + 1] = static_cast<unsigned char>(sample >> 8);
      }
    }
    if (std::fwrite(bytes.data(), 1, length * 2, file.stream()) != length * 2) {
      file.write_failed(errno);
      break;
    }
  }
  return file.finish();
}

}  // namespace sixteen::wav
