/*
 * Lays the tones out on one line of samples, then streams a 44-byte header and the samples to the
 * output file. A first pass gives each tone a start and a count in samples; the second renders
 * from that list a block at a time, relying on its being in order and free of overlap. file_bytes
 * and write count samples with the same rounding, so the size foretold is the size of a complete
 * file.
 */
#include "wav.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/files/output_file.hpp"
#include "platform/host/tone.hpp"

namespace sixteen::wav {

namespace {

// Low byte first, whatever the order of the host: 0x12345678 goes out as 78 56 34 12.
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

std::uint64_t samples_in(long double seconds) {
  return static_cast<std::uint64_t>(std::llround(std::max(0.0L, seconds) * sample_rate));
}

}  // namespace

std::uint64_t file_bytes(long double seconds) { return 44 + samples_in(seconds) * 2; }

std::string write(const std::string& path, std::span<const Tone> tones, long double seconds) {
  const std::uint64_t total = samples_in(seconds);
  // Checked before the file is opened, and before the sizes are narrowed to 32 bits: at
  // max_samples, 36 + data_bytes is 4294967294, which still fits.
  if (total > max_samples)
    return path + ": the sound is longer than a WAV file can hold (" +
           std::to_string(max_samples / sample_rate / 60) + " minutes)";
  std::vector<Placed> placed;
  // The lowest value, so that the first tone starts when queued even if that is before 0.
  std::int64_t free_from = INT64_MIN;
  for (const Tone& tone : tones) {
    const std::int64_t queued = std::llround(tone.queued_seconds * sample_rate);
    const std::uint64_t count = host::tone_samples(tone.seconds);
    // A tone queued at 100 for 50 samples moves one queued at 120 to 150. free_from advances for
    // tones left out below too, since they still delay those after them.
    const std::int64_t start = std::max(queued, free_from);
    free_from = start + static_cast<std::int64_t>(count);
    if (count > 0 && free_from > 0 && start < static_cast<std::int64_t>(total))
      placed.push_back({start, count, tone.frequency_hz});
  }

  headless::OutputFile file;
  if (std::string error = file.open(path); !error.empty()) return error;
  const auto data_bytes = static_cast<std::uint32_t>(total * 2);
  std::string header = "RIFF";
  // The size leaves out the 8 bytes of the tag and of the size itself: 44 - 8 = 36.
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
    // The buffer is reused, so the last block's samples must go; zero is silence.
    std::fill(bytes.begin(), bytes.end(), 0);
    const auto end_of = [](const Placed& tone) {
      return tone.start + static_cast<std::int64_t>(tone.count);
    };
    const auto block_start = static_cast<std::int64_t>(at);
    const auto block_end = static_cast<std::int64_t>(at + length);
    while (next_tone < placed.size() && end_of(placed[next_tone]) <= block_start) ++next_tone;
    // A tone that runs past this block is not skipped above, so the next block takes it up again.
    for (std::size_t t = next_tone; t < placed.size() && placed[t].start < block_end; ++t) {
      const Placed& tone = placed[t];
      // A tone at 65000 of 1000 samples fills 65000 to 65535 in the first block and 65536 to 65999
      // in the second, which goes on from the tone's own sample 536.
      const auto from = static_cast<std::uint64_t>(std::max(tone.start, block_start));
      const auto to = static_cast<std::uint64_t>(std::min(end_of(tone), block_end));
      for (std::uint64_t s = from; s < to; ++s) {
        // For a start before 0 the unsigned subtraction wraps to the right index: with a start of
        // -10, sample 0 of the sound is sample 10 of the tone.
        const auto sample = static_cast<std::uint16_t>(host::tone_sample(
            s - static_cast<std::uint64_t>(tone.start), tone.count, tone.frequency_hz));
        const auto place = static_cast<std::size_t>(2 * (s - at));
        bytes[place] = static_cast<unsigned char>(sample & 0xFF);
        bytes[place + 1] = static_cast<unsigned char>(sample >> 8);
      }
    }
    const auto size = static_cast<std::size_t>(length * 2);
    if (std::fwrite(bytes.data(), 1, size, file.stream()) != size) {
      file.write_failed(errno);
      break;
    }
  }
  return file.finish();
}

}  // namespace sixteen::wav
