// What F12 and F9 save of the window's screen: the frame as a PNG of its own pixels, and a GIF
// recording of the frames the window shows, each held for the real time until the next. The
// files go to the current directory, named by the program and the local time, never over a
// file that is there; each is said in one line on standard error, and one that cannot be
// written is one line too, the program going on.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>

#include "platform/files/gif.hpp"

namespace sixteen::window {

// Makes an empty file in the current directory for a picture taken at `when`, named
// PROGRAM-YYYY-MM-DD-HHMMSS.EXTENSION, or with -2, -3... before the extension when that is
// there; returns its name, or an empty string and the reason in `error`.
std::string claim_name(const std::string& program, std::time_t when, const char* extension,
                       std::string& error);

// Hundredths of a second in `ns`, rounded: the delays of a recording are the differences of
// these at the frames' times, so that they add up to its whole length.
inline std::uint64_t hundredths(long long ns) {
  return static_cast<std::uint64_t>((ns + 5'000'000) / 10'000'000);
}

class Saving {
 public:
  explicit Saving(std::string program);
  Saving(const Saving&) = delete;
  Saving& operator=(const Saving&) = delete;
  // A recording under way is written.
  ~Saving();

  void screenshot(std::span<const std::uint8_t> pixels, int width, int height);

  bool recording() const { return encoder_ != nullptr; }
  // Begins a recording with the frame on show at `now_ns` (CLOCK_MONOTONIC); false when it
  // could not (and that was said).
  bool start(std::span<const std::uint8_t> pixels, int width, int height, long long now_ns);
  // A frame the window shows from `now_ns`.
  void shown(std::span<const std::uint8_t> pixels, int width, int height, long long now_ns);
  // The last frame held until `now_ns`, and the file written.
  void stop(long long now_ns);

 private:
  void say(const std::string& line) const;
  // Into a file of its own, named for `when`: `write` puts it there, or says why not.
  template <typename Write>
  void save(std::time_t when, const char* extension, Write write) const;

  std::string program_;
  std::unique_ptr<gif::Encoder> encoder_;
  std::time_t started_at_ = 0;  // the recording's name
  long long start_ns_ = 0, last_ns_ = 0;
};

}  // namespace sixteen::window
