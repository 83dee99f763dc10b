// The headless back end: everything in memory. A virtual clock that jumps to the tick it is
// waited for, keys from a script or a stream, tones recorded, a display that shows nothing (or
// writes the text lines to a stream). Tests and the headless tool run on it; so does a program
// when no other back end can be had.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "services/ports.hpp"

namespace sixteen::headless {

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(std::uint32_t start_tick = 0) : tick_(start_tick % ticks_per_day) {}
  std::uint32_t ticks() override { return tick_; }
  void wait_for_tick_change() override {
    tick_ = (tick_ + 1) % ticks_per_day;
    ++waited_;
  }
  std::uint64_t waited() const { return waited_; }

 private:
  std::uint32_t tick_;
  std::uint64_t waited_ = 0;
};

// The keys of a script, then end of input.
class ScriptKeyboard : public Keyboard {
 public:
  explicit ScriptKeyboard(std::vector<Key> keys = {}) : keys_(std::move(keys)) {}
  Key next_key() override {
    return next_ < keys_.size() ? keys_[next_++] : Key{KeyKind::end_of_input, 0};
  }
  std::size_t keys_read() const { return next_; }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

struct KeyScript {
  std::vector<Key> keys;
  std::string error;  // empty when the script was read
};
// The --keys notation: plain characters, and {enter}, {esc}, {backspace}, {left}, {{ for "{".
KeyScript parse_key_script(std::string_view script);

// Keys from a file descriptor, byte by byte: a line end is Enter, DEL or BS is Backspace, ESC is
// Esc; end of file (or an error) is end of input.
class StreamKeyboard : public Keyboard {
 public:
  explicit StreamKeyboard(int fd) : fd_(fd) {}
  Key next_key() override;

 private:
  int fd_;
  bool ended_ = false;
  bool after_return_ = false;
};

struct Tone {
  std::uint32_t tick;  // when it was queued
  double frequency_hz;
  double seconds;
};

class RecordingSpeaker : public Speaker {
 public:
  explicit RecordingSpeaker(Clock& clock) : clock_(clock) {}
  void queue_tone(double frequency_hz, double seconds) override {
    tones_.push_back({clock_.ticks(), frequency_hz, seconds});
  }
  void wait_until_drained() override {}
  void silence() override {}
  const std::vector<Tone>& tones() const { return tones_; }

 private:
  Clock& clock_;
  std::vector<Tone> tones_;
};

// Shows nothing; counts what it was asked to show.
class NullDisplay : public Display {
 public:
  void mode_changed(const Screen&) override { ++mode_changes; }
  void frame_changed(const Screen&) override {}
  void text_written(const Screen&, int, int) override {}
  void text_scrolled(const Screen&, int, int) override {}
  void cursor_moved(const Screen&, int, int) override {}
  void present(const Screen&) override { ++presents; }
  int mode_changes = 0;
  long presents = 0;
};

// Writes each line of the text grid to a stream once the cursor leaves it, and the part of a
// line written so far whenever the program waits, so that a prompt shows before its input.
class LineDisplay : public Display {
 public:
  LineDisplay(std::FILE* out, int cursor_row) : out_(out), row_(cursor_row) {}
  ~LineDisplay() override;
  void mode_changed(const Screen&) override;
  void frame_changed(const Screen&) override {}
  void text_written(const Screen& screen, int row, int column) override;
  void text_scrolled(const Screen&, int first_row, int last_row) override;
  void cursor_moved(const Screen& screen, int row, int column) override;
  void present(const Screen& screen) override;

 private:
  void write_rest(std::size_t up_to);

  std::FILE* out_;
  int row_;                  // the row being written
  int column_ = 1;           // the cursor's column
  std::string line_;         // its cells so far
  std::size_t written_ = 0;  // how much of it is out
};

}  // namespace sixteen::headless
