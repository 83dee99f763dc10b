// What F12 and F9 save of the window's screen: the frame as a PNG of its own pixels, and a GIF
// recording of the frames the window shows, each held for the real time until the next. The
// files go to the current directory, named by the program and the local time, never over a
// file that is there; each is said in one line on standard error, and one that cannot be
// written is one line too, the program going on. A recording's name is claimed as it starts,
// so that a directory it cannot be written in is said before anything is recorded; what was
// recorded is written on every way the recording or the program ends: F9 again, the window
// closed, the program's end, its display lost, SIGINT, SIGTERM and SIGHUP.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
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

class EndingSignals;

// The recording is kept from the window's thread and may be written from another: the thread
// of the ending signals, or the one that learns the display is lost.
class Saving {
 public:
  explicit Saving(std::string program);
  Saving(const Saving&) = delete;
  Saving& operator=(const Saving&) = delete;
  // A recording under way is written.
  ~Saving();

  void screenshot(std::span<const std::uint8_t> pixels, int width, int height);

  bool recording() const;
  // Claims the recording's file and begins it with the frame on show at `now_ns`
  // (CLOCK_MONOTONIC); false when it could not (and that was said).
  bool start(std::span<const std::uint8_t> pixels, int width, int height, long long now_ns);
  // A frame the window shows from `now_ns`.
  void shown(std::span<const std::uint8_t> pixels, int width, int height, long long now_ns);
  // The last frame held until `now_ns`, and the file written; the ending signals go back to
  // what handled them before. Safe on any thread but the ending signals' own.
  void stop(long long now_ns);

 private:
  void say(const std::string& line) const;
  // The recording written, if one is under way: finish() for the ending signals' thread, the
  // other two with the lock held. drop() forgets it and its file, and says `why`.
  void finish(long long now_ns);
  void write_recording(long long now_ns);
  void drop(const std::string& why);

  std::string program_;
  mutable std::mutex mutex_;  // over the recording, which other threads may end
  std::unique_ptr<gif::Encoder> encoder_;
  std::string name_;  // the recording's file, claimed as it starts
  long long start_ns_ = 0, last_ns_ = 0;
  std::unique_ptr<EndingSignals> signals_;  // while a recording may be under way
};

}  // namespace sixteen::window
