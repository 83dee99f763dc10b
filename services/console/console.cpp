// The console, clock, sound and random services: the text cursor and its scrolling, texts and
// numbers, the line editor of input_number, pause, beep, the clock, random numbers, and the end,
// whether the program asks for it or the platform does.
#include <algorithm>
#include <cmath>
#include <string>

#include "numbers.hpp"
#include "services/traced.hpp"

namespace sixteen {

namespace {

constexpr double beep_frequency_hz = 799.7;
constexpr double beep_seconds = 0.247;
constexpr int ticks_after_beep = 8;
constexpr std::size_t longest_line = 255;
// Shown when a typed number does not fit in a Real; the prompt is then asked again.
constexpr std::string_view too_large_message = "number too large";

// The tick changes since it was made, counted from the tick count itself: a wait woken late, or
// a present that took a while, has passed every boundary it crossed, and each of them counts.
// Midnight's wrap is one change.
class TickChanges {
 public:
  explicit TickChanges(Clock& clock) : clock_(clock), last_(clock.ticks()) {}
  long long count() {
    const std::uint32_t now = clock_.ticks();
    count_ += (now + ticks_per_day - last_) % ticks_per_day;
    last_ = now;
    return count_;
  }

 private:
  Clock& clock_;
  std::uint32_t last_;
  long long count_ = 0;
};

}  // namespace

void Session::move_cursor(int row, int column) {
  cursor_row_ = row;
  cursor_column_ = column;
  display().cursor_moved(screen_, row, column);
}

// Column 1 of the next row. From row 24 or 25 the cursor goes to row 24 and the rows above
// scroll: rows 1-24 on the text screen (row 25 keeps its line), rows 1-25 on a graphics screen.
void Session::new_line() {
  if (cursor_row_ < 24) {
    move_cursor(cursor_row_ + 1, 1);
    return;
  }
  const int last_row = screen_.mode().graphics() ? 25 : 24;
  screen_.scroll_up(1, last_row);
  for (auto& [row, column] : edit_cells_)
    if (row <= last_row) --row;
  if (screen_.mode().graphics()) graphics_changed();
  display().text_scrolled(screen_, 1, last_row);
  move_cursor(24, 1);
}

// Characters from the cursor on, as far as the end of its row at most, told to the display as
// one run; the cursor goes after them, or to the next row after the row's last column.
void Session::write_run(std::string_view run) {
  const int row = cursor_row_, first = cursor_column_;
  const int last = first + static_cast<int>(run.size()) - 1;
  screen_.put_text(row, first, run);
  display().text_run_written(screen_, row, first, last);
  if (screen_.mode().graphics()) graphics_changed();
  if (last < screen_.mode().columns) {
    move_cursor(row, last + 1);
  } else {
    new_line();
  }
}

void Session::write_char(std::uint8_t code) {
  const char c = static_cast<char>(code);
  write_run(std::string_view(&c, 1));
}

// A text longer than the rest of the line starts on a new line; at column 1 it simply wraps, so
// that a text wider than the screen does not leave an empty line above it.
void Session::write_text(std::string_view text) {
  const auto columns = static_cast<std::size_t>(screen_.mode().columns);
  if (text.size() > columns - static_cast<std::size_t>(cursor_column_) + 1 && cursor_column_ > 1)
    new_line();
  // Observed, each character is a drawing of its own, told as it is made, as drawing calls are:
  // a recording that takes a frame a drawing shows the text come a character at a time.
  const bool by_character = observer_ != nullptr;
  while (!text.empty()) {
    const std::size_t rest =
        by_character ? 1 : columns - static_cast<std::size_t>(cursor_column_) + 1;
    write_run(text.substr(0, rest));
    text.remove_prefix(std::min(rest, text.size()));
  }
}

// Unobserved, print_text and pause have no record in scope, as clear_screen.
void Session::print_text(std::string_view text) {
  if (observer_ != nullptr) [[unlikely]]
    return traced_print_text(text);
  ++calls_;
  write_text(text);
}

void Session::traced_print_text(std::string_view text) {
  Traced call(*this, "print_text", text);
  write_text(text);
}

void Session::print_number(Real value) {
  Traced call(*this, "print_number", value);
  write_text(format_number(value.stored()));
}

void Session::end_line() {
  Traced call(*this, "end_line");
  new_line();
}

// Edits one line until Enter; false when the keyboard reached end of input, which counts as
// Enter for the line under way, or the end-of-file character was typed on an empty line. Every
// other key it has no use for is ignored.
bool Session::edit_line(std::string& line) {
  edit_cells_.clear();
  auto erase_last = [&] {
    const auto [row, column] = edit_cells_.back();
    edit_cells_.pop_back();
    line.pop_back();
    if (row < 1) return;  // scrolled off the top
    screen_.put_char(row, column, ' ');
    display().text_written(screen_, row, column);
    if (screen_.mode().graphics()) graphics_changed();
    move_cursor(row, column);
  };
  for (;;) {
    const bool graphics = screen_.mode().graphics();
    if (graphics) {
      screen_.invert_cell(cursor_row_, cursor_column_);
      graphics_changed();
    }
    display().present(screen_);
    const Key key = ports_.keyboard.next_key();
    if (graphics) {
      screen_.invert_cell(cursor_row_, cursor_column_);
      graphics_changed();
    }
    end_if_asked();
    switch (key.kind) {
      case KeyKind::character:
        if (key.code >= 32 && key.code <= 126 && line.size() < longest_line) {
          edit_cells_.emplace_back(cursor_row_, cursor_column_);
          line += static_cast<char>(key.code);
          write_char(key.code);
        }
        break;
      case KeyKind::backspace:
      case KeyKind::left:
        if (!line.empty()) erase_last();
        break;
      case KeyKind::escape:
        while (!line.empty()) erase_last();
        break;
      case KeyKind::enter: return true;
      case KeyKind::end_of_input: keyboard_ended_ = true; return false;
      case KeyKind::end_of_file:
        if (!line.empty()) break;
        keyboard_ended_ = true;
        return false;
      case KeyKind::other: break;
    }
  }
}

Real Session::input_number(std::string_view prompt) {
  Traced call(*this, "input_number", prompt);
  if (keyboard_ended_) finish(0);
  const std::string shown = std::string(prompt) + "? ";
  for (;;) {
    write_text(shown);
    std::string line;
    edit_line(line);
    new_line();
    const NumberReading reading = read_number(line);
    if (!reading.too_large) return call.returns(reading.value);
    write_text(too_large_message);
    new_line();
  }
}

void Session::pause(Real seconds) {
  if (observer_ != nullptr) [[unlikely]]
    return traced_pause(seconds);
  ++calls_;
  wait(seconds);
}

void Session::traced_pause(Real seconds) {
  Traced call(*this, "pause", seconds);
  wait(seconds);
}

void Session::wait(Real seconds) {
  if (!(seconds >= 0 && seconds <= 86400))
    throw ServiceError("pause: " + format_real(seconds) + " seconds is outside 0 to 86400");
  // Exact: the tick rate has 19 significant bits, the product at most 43. A whole number that
  // size is exact in double too, whose conversion to an integer is cheaper than a long double's.
  const auto ticks = static_cast<long long>(
      static_cast<double>(std::rint(seconds * static_cast<Extended>(ticks_per_second))));
  TickChanges passed(ports_.clock);  // from the call, not from the end of the present
  display().present(screen_);
  end_if_asked();
  while (passed.count() < ticks) {
    ports_.clock.wait_for_tick_change();
    end_if_asked();
  }
}

void Session::beep(Real count) {
  Traced call(*this, "beep", count);
  const long double beeps = std::rint(static_cast<long double>(count));
  if (!(beeps >= 0))
    throw ServiceError("beep: the count " + format_real(count) + " is not 0 or more");
  // Each tone is due ticks_after_beep ticks after the one before, from the call: a late wake
  // queues the tones it slept past at once, and the queue plays them in order.
  TickChanges passed(ports_.clock);
  display().present(screen_);
  end_if_asked();
  for (long double i = 1; i <= beeps; ++i) {
    ports_.speaker.queue_tone(beep_frequency_hz, beep_seconds);
    while (passed.count() < i * ticks_after_beep) {
      ports_.clock.wait_for_tick_change();
      end_if_asked();
    }
  }
}

Real Session::clock_seconds() {
  Traced call(*this, "clock_seconds");
  // Rounded twice, to Extended and to a Real, and yet the float nearest the exact quotient for
  // every tick of the day, in double as in the 80-bit format (tests/extended_test.cpp).
  return call.returns(ports_.clock.ticks() * static_cast<Extended>(seconds_per_tick));
}

Real Session::traced_random_unit() {
  Traced call(*this, "random_unit");
  return call.returns(random_.next_unit());
}

void Session::seed_random(Real seed) {
  Traced call(*this, "seed_random", seed);
  random_.seed(seed.stored());
}

void Session::end_program() {
  Traced call(*this, "end_program");
  finish(0);
}

void Session::finish(int status) {
  if (observer_ != nullptr && !ending_) observer_->program_ending(*this);
  ending_ = true;
  // Queued tones are awaited, unless the user ended the program (before or while they play).
  if (!end_->requested()) display().present(screen_);
  if (!end_->requested()) ports_.speaker.wait_until_drained();
  ports_.speaker.silence();
  if (end_->is_fault()) throw ServiceError(end_->message());  // restored as after any fault
  if (end_->requested()) status = end_->status();
  restore_display();
  throw ProgramExit{status};
}

void Session::end_as_asked() {
  if (end_->is_fault()) throw ServiceError(end_->message());
  finish(end_->status());
}

void Session::abandon() {
  if (observer_ != nullptr && !ending_) observer_->program_ending(*this);
  ending_ = true;
  ports_.speaker.silence();
  restore_display();
}

// The start-up text screen comes back, cleared, with the cursor at the top left.
void Session::restore_display() {
  if (!screen_.mode().graphics()) return;
  screen_.set_mode(text_mode());
  mode_or_observer_changed();
  display().mode_changed(screen_);
  move_cursor(1, 1);
}

}  // namespace sixteen
