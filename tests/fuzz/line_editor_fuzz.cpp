// Fuzz target: the line editor of input_number fed the bytes a terminal sends, through the
// terminal back end's key decoder, on the in-memory back end.
//
// The input: byte 0 chooses the screen (text, graphics mode 7, 9 or 12) and the prompt; byte 1
// the row the console's cursor starts on (a graphics mode starts at the top), byte 2 the number
// of lines ended and byte 3 the number of blanks written before the first prompt. The rest are
// the terminal's bytes, one read; 0xFF stands for a pause long enough for the decoder to time out
// and 0xFE for the end of a read (a terminal sends neither byte of its own in a key, and any other
// byte above 0x7E still reaches the decoder). input_number is called until the keys run out.
//
// The decoder's keys go to the session as they come, as the terminal's keyboard hands them on. A
// model of the editor follows them: Ctrl+D ends the input on an empty line and is ignored on a
// line with characters, other keys (Alt with a key) are ignored. Checked whenever a key is
// awaited: the line has at most 255
// characters, its cells show it, the cursor stands where it goes on (after its last character,
// or in the cell just erased) and an erased cell is blank; on a graphics screen the cursor cell
// is shown inverted. Checked after every input_number: the value is finite and the one the
// model's line reads as (lines too large for a Real are asked again). At the end: a graphics
// screen shows just its text grid, with no cursor left inverted, and the program ends with
// status 0 and no error.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.hpp"
#include "platform/memory/memory.hpp"
#include "platform/terminal/keys.hpp"
#include "services/console/numbers.hpp"
#include "services/graphics/screen.hpp"
#include "services/run.hpp"

namespace sixteen::fuzz {
namespace {

constexpr std::size_t longest_line = 255;
constexpr std::uint8_t pause_byte = 0xFF;
constexpr std::uint8_t read_end_byte = 0xFE;

using Cell = std::pair<int, int>;  // row, column

std::string at(const Cell& cell) {
  return "row " + std::to_string(cell.first) + " column " + std::to_string(cell.second);
}

// Counts the rows scrolled, so that the model can follow its cells up the screen.
class ScrollDisplay : public memory::NullDisplay {
 public:
  void text_scrolled(const Screen&, int first_row, int last_row) override {
    for (Cell* cell : followed)
      if (cell->first >= first_row && cell->first <= last_row) --cell->first;
    for (Cell& cell : *line_cells)
      if (cell.first >= first_row && cell.first <= last_row) --cell.first;
  }
  std::vector<Cell*> followed;
  std::vector<Cell>* line_cells = nullptr;
};

class ModelKeyboard : public Keyboard {
 public:
  ModelKeyboard(std::deque<Key> keys, ScrollDisplay& display) : keys_(std::move(keys)) {
    display.followed = {&line_start_, &erased_};
    display.line_cells = &cells_;
  }
  void attach(const Session& session) { session_ = &session; }

  Key next_key() override {
    check_editor();
    for (;;) {
      const Cell erased_before = erased_;
      erased_ = {0, 0};
      if (keys_.empty()) {
        if (!ended_) {
          ended_ = true;
          lines_.push_back(line_);  // end of input ends the line under way as Enter does
        }
        at_line_start_ = true;
        return {KeyKind::end_of_input, 0};
      }
      const Key key = keys_.front();
      keys_.pop_front();
      switch (key.kind) {
        case KeyKind::character:
          FUZZ_CHECK(key.code >= 32 && key.code <= 126,
                     "the decoder gave a character outside 32-126", std::to_string(key.code));
          if (line_.size() < longest_line) {
            cells_.push_back(cursor());
            line_ += static_cast<char>(key.code);
          }
          return key;
        case KeyKind::backspace:
        case KeyKind::left:
          if (!line_.empty()) {
            erased_ = cells_.back();
            cells_.pop_back();
            line_.pop_back();
          }
          return key;
        case KeyKind::escape:
          if (!line_.empty()) erased_ = cells_.front();
          cells_.clear();
          line_.clear();
          return key;
        case KeyKind::enter:
          lines_.push_back(line_);
          at_line_start_ = true;
          return key;
        case KeyKind::end_of_file:
          if (line_.empty()) {
            ended_ = true;
            keys_.clear();
            lines_.push_back(line_);
            at_line_start_ = true;
            return key;
          }
          [[fallthrough]];  // Ctrl+D on a line with characters is ignored
        case KeyKind::other:
          erased_ = erased_before;  // nothing changes: the cursor stays in an erased cell
          return key;
        case KeyKind::end_of_input: FUZZ_CHECK(false, "the decoder gave end of input"); continue;
      }
    }
  }

  // The value the next input_number returns: that of the first line read since the last one
  // that is not too large; an empty line once the keys ran out.
  float expected_value() {
    while (next_line_ < lines_.size()) {
      const NumberReading reading = read_number(lines_[next_line_++]);
      if (!reading.too_large) return reading.value;
    }
    FUZZ_CHECK(ended_, "input_number returned before Enter");
    return 0;
  }
  std::string last_line() const { return lines_.empty() ? std::string() : lines_.back(); }

 private:
  Cell cursor() const { return {session_->cursor_row(), session_->cursor_column()}; }

  void check_editor() {
    const Screen& screen = session_->screen();
    if (at_line_start_) {
      at_line_start_ = false;
      line_start_ = cursor();
      erased_ = {0, 0};
      line_.clear();
      cells_.clear();
    }
    FUZZ_CHECK(line_.size() <= longest_line, "the line is longer than 255 characters");
    const int columns = screen.mode().columns;
    // An erased character leaves the cursor in its cell, wherever the rows have scrolled it
    // (above row 25, which stays on the text screen, when the line began there); else the cursor
    // goes on from the line's last cell as the console moves it.
    Cell expected = line_start_;
    if (erased_.first != 0) {
      expected = erased_;
    } else if (!cells_.empty()) {
      const auto [row, column] = cells_.back();
      expected = column < columns ? Cell{row, column + 1} : Cell{row < 24 ? row + 1 : 24, 1};
    }
    FUZZ_CHECK(cursor() == expected, "the cursor is not where the line goes on",
               "at " + at(cursor()) + ", expected " + at(expected) + " after " + shown(line_));
    // The whole line now and then and before it ends, else its last cell.
    const bool ending = keys_.empty() || keys_.front().kind == KeyKind::enter ||
                        keys_.front().kind == KeyKind::end_of_file;
    const std::size_t first =
        ending || keys_.size() % 16 == 0 || line_.empty() ? 0 : line_.size() - 1;
    for (std::size_t i = first; i < line_.size(); ++i) {
      const auto [row, column] = cells_[i];
      FUZZ_CHECK(row >= 1 && screen.cell(row, column) == static_cast<std::uint8_t>(line_[i]),
                 "a cell of the line does not show its character",
                 at(cells_[i]) + " of " + shown(line_));
    }
    if (erased_.first >= 1)
      FUZZ_CHECK(screen.cell(erased_.first, erased_.second) == ' ', "an erased cell is not blank",
                 at(erased_));
    if (screen.mode().graphics()) {
      // The cursor cell, blank but for the cursor, is all colour 15.
      const auto [row, column] = cursor();
      if (screen.cell(row, column) == ' ') {
        const auto pixels = screen.pixels();
        const int height = screen.mode().cell_height;
        const auto width = static_cast<std::size_t>(screen.mode().width);
        for (int y = 0; y < height; ++y) {
          const auto* p = &pixels[static_cast<std::size_t>((row - 1) * height + y) * width +
                                  static_cast<std::size_t>((column - 1) * 8)];
          FUZZ_CHECK(std::all_of(p, p + 8, [](std::uint8_t c) { return c == 15; }),
                     "the cursor is not shown on a graphics screen", at(cursor()));
        }
      }
    }
  }

  const Session* session_ = nullptr;
  std::deque<Key> keys_;
  std::string line_;
  std::vector<Cell> cells_;
  Cell line_start_{0, 0};
  Cell erased_{0, 0};
  bool at_line_start_ = true;
  bool ended_ = false;
  std::vector<std::string> lines_;
  std::size_t next_line_ = 0;
};

// A graphics screen shows its text grid and nothing else: no cursor left inverted, pixels and
// cells scrolled alike. Checked as the program ends, before the text screen comes back.
class EndCheck : public CallObserver {
 public:
  void call_begins(std::uint64_t, const Session&) override {}
  void call_ended(const CallRecord&) override {}
  void program_ending(const Session& session) override {
    const Screen& screen = session.screen();
    if (!screen.mode().graphics()) return;
    static Screen drawn;  // kept, so that each run does not map a new framebuffer
    drawn.set_mode(screen.mode());
    for (int row = 1; row <= screen.mode().rows; ++row)
      for (int column = 1; column <= screen.mode().columns; ++column)
        if (screen.cell(row, column) != ' ') drawn.put_char(row, column, screen.cell(row, column));
    const auto pixels = screen.pixels(), expected = drawn.pixels();
    FUZZ_CHECK(pixels.size() == expected.size() &&
                   std::memcmp(pixels.data(), expected.data(), pixels.size()) == 0,
               "the graphics screen does not show its text grid");
  }
};

}  // namespace
}  // namespace sixteen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sixteen;
  using namespace sixteen::fuzz;
  if (size < 4) return 0;
  static constexpr int modes[] = {0, 7, 9, 12};
  static constexpr std::string_view prompts[] = {
      "", "exit", "n", "a prompt that fills more than half of a line of the screen, at least"};
  const int mode = modes[data[0] & 3];
  const std::string_view prompt = prompts[(data[0] >> 2) & 3];
  const int start_row = data[1] % 25 + 1;
  const int lines_before = data[2] % 26;
  const int blanks_before = data[3] % 80;

  terminal::KeyDecoder decoder;
  std::deque<Key> keys;
  for (std::size_t i = 4; i < size; ++i) {
    if (data[i] == pause_byte) decoder.timed_out(keys);
    else if (data[i] == read_end_byte) decoder.read_ended();
    else decoder.feed(data[i], keys);
  }
  decoder.timed_out(keys);
  FUZZ_CHECK(!decoder.pending(), "the decoder still waits for a sequence after a pause");

  ScrollDisplay display;
  ModelKeyboard keyboard(std::move(keys), display);
  memory::VirtualClock clock;
  memory::RecordingSpeaker speaker(clock);
  Session session({display, keyboard, clock, speaker}, {start_row, 1});
  keyboard.attach(session);
  EndCheck end_check;
  session.set_observer(&end_check);
  std::ostringstream errors;
  const int status = run_program(
      [&](Session& s) {
        if (mode != 0) s.set_screen_mode(mode);
        for (int i = 0; i < lines_before; ++i) s.end_line();
        if (blanks_before > 0)
          s.print_text(std::string(static_cast<std::size_t>(blanks_before), ' '));
        for (;;) {
          const Real value = s.input_number(prompt);
          FUZZ_CHECK(std::isfinite(value.stored()), "input_number gave a value that is not finite");
          const float expected = keyboard.expected_value();
          FUZZ_CHECK(value.stored() == expected, "input_number gave another value than its line",
                     std::to_string(value.stored()) + " for " + shown(keyboard.last_line()) +
                         ", expected " + std::to_string(expected));
        }
      },
      session, "fuzz", errors);
  FUZZ_CHECK(status == 0 && errors.str().empty(), "the program did not end cleanly", errors.str());
  return 0;
}
