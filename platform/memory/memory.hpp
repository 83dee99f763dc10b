// The in-memory back end: a virtual clock that jumps to the tick it is waited for, keys from a
// script, tones recorded, a display that shows nothing. The tests and the headless tool run on
// it. It touches no descriptor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/ports.hpp"

namespace sixteen::memory {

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
// The --keys notation: plain characters, and {enter}, {esc}, {backspace}, {left} (in any case),
// {{ for "{".
KeyScript parse_key_script(std::string_view script);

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
  void text_run_written(const Screen&, int, int, int) override {}
  void text_scrolled(const Screen&, int, int) override {}
  void cursor_moved(const Screen&, int, int) override {}
  void present(const Screen&) override { ++presents; }
  int mode_changes = 0;
  long presents = 0;
};

}  // namespace sixteen::memory
