// Fuzz target: the text screen as the terminal back end writes it to the user's terminal, fed
// a sequence of service calls and read back from a pseudo-terminal.
//
// The input: byte 0 chooses the locale's charset, byte 1 the terminal's width and height, byte 2
// the line the terminal's cursor is on when the program starts (the lines above show what was
// there before, the lines below are stale, as a terminal may have left them), byte 3 the row of
// the grid the session starts on. Then one call a byte, some with bytes of their own: text
// (any code page 866 bytes, controls too), numbers, line ends, graphics modes and back, a
// present, a bell, and input_number with keys that type, erase and wrap its line.
//
// A model terminal (80 or more columns, or fewer, where rows take several of its lines) reads
// the output. Checked on every byte: only CR, LF, BEL and the cursor moves ESC [ n A, ESC [ n C
// and ESC [ K reach it as controls, each glyph is one character valid in the charset (no C1
// control, no byte the charset lacks), a move never leaves the terminal at its top or right
// edge. Checked whenever the program blocks, on a terminal of 80 columns or more and of 25 lines
// or more: each row on a line of the program's shows just what the grid holds (no stale
// character left), a row not yet given a line is blank, and the terminal's cursor stands on the
// session's cursor cell. At the end: the last line is ended.
#include <fcntl.h>
#include <iconv.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "platform/memory/memory.hpp"
#include "platform/terminal/charset.hpp"
#include "platform/terminal/tty_screen.hpp"
#include "services/graphics/screen.hpp"
#include "services/run.hpp"
#include "services/session.hpp"

namespace sixteen::fuzz {
namespace {

using terminal::Glyphs;

constexpr std::string_view charsets[] = {"UTF-8",  "KOI8-R",     "CP866",
                                         "CP1251", "ISO-8859-5", "ANSI_X3.4-1968"};
constexpr int widths[] = {80, 100, 81, 79, 60, 40, 132, 20};
constexpr int heights[] = {25, 40, 24, 10};

// The one pseudo-terminal of the run, raw so that the bytes arrive as written.
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    FUZZ_CHECK(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0, "no pseudo-terminal");
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  void resize(int columns, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &size);
  }
  void drain(std::string& into) const {
    char bytes[65536];
    for (;;) {
      const ssize_t n = ::read(master, bytes, sizeof bytes);
      if (n <= 0) return;
      into.append(bytes, static_cast<std::size_t>(n));
    }
  }
};

// Which single bytes of an 8-bit charset stand for a character, and which code point.
struct ByteTable {
  std::array<char32_t, 256> code_point{};  // 0: the charset has no character for the byte
  explicit ByteTable(std::string_view charset) {
    iconv_t converter = iconv_open("UTF-32LE", std::string(charset).c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return;
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b), out[8];
      char *in_at = &in, *out_at = out;
      std::size_t in_left = 1, out_left = sizeof out;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      if (iconv(converter, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1) &&
          out_at - out == 4) {
        std::uint32_t c;
        std::memcpy(&c, out, 4);
        code_point[static_cast<std::size_t>(b)] = c;
      }
    }
    iconv_close(converter);
  }
};

bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// A terminal that knows the controls the text screen is meant to use and fails on any other.
class ModelTerminal {
 public:
  ModelTerminal(int width, int height, int start_line, const Glyphs& glyphs)
      : width_(width), height_(height), utf8_(glyphs.charset() == "UTF-8") {
    if (!utf8_) table_.emplace(glyphs.charset());
    lines_.assign(static_cast<std::size_t>(height), {});
    for (int i = 0; i < height; ++i)
      if (i != start_line)
        lines_[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(width),
                                                   i < start_line ? "$" : "~");
    y_ = reached_ = start_line;
  }

  void read(const std::string& output) {
    for (; at_ < output.size();) {
      const auto byte = static_cast<unsigned char>(output[at_]);
      if (byte == '\r') {
        x_ = 0, wrap_ = false, ++at_;
      } else if (byte == '\n') {
        line_feed(), wrap_ = false, ++at_;
      } else if (byte == '\a') {
        ++at_;
      } else if (byte == 0x1b) {
        sequence(output);
      } else {
        glyph(output);
      }
    }
  }

  int y() const { return y_; }
  int x() const { return x_; }
  int top() const { return top_; }
  int reached() const { return reached_; }
  bool wrap() const { return wrap_; }
  // The line's text, blanks at its end cut.
  std::string line(int y) const {
    std::string text;
    for (const std::string& cell : lines_[static_cast<std::size_t>(y)])
      text += cell.empty() ? " " : cell;
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  void begin_text_screen() { reached_ = y_; }

 private:
  [[noreturn]] void fail(std::string_view what, const std::string& output) const {
    const std::size_t from = at_ < 16 ? 0 : at_ - 16;
    ::sixteen::fuzz::fail(what, "at byte " + std::to_string(at_) + ": ..." +
                                    shown(std::string_view(output).substr(from, 32)));
  }

  void line_feed() {
    if (++y_ == static_cast<int>(lines_.size())) lines_.emplace_back();
    if (y_ >= top_ + height_) ++top_;
    reached_ = std::max(reached_, y_);
  }

  void sequence(const std::string& output) {
    std::size_t i = at_ + 1;
    if (i >= output.size() || output[i] != '[') fail("an escape other than a CSI", output);
    int count = 0;
    bool digits = false;
    while (++i < output.size() && output[i] >= '0' && output[i] <= '9') {
      count = std::min(count * 10 + (output[i] - '0'), 100000);
      digits = true;
    }
    if (i >= output.size()) fail("a CSI cut off", output);
    const char final_byte = output[i];
    if (final_byte == 'K') {
      if (digits) fail("an erase other than to the end of the line", output);
      auto& cells = lines_[static_cast<std::size_t>(y_)];
      if (cells.size() > static_cast<std::size_t>(x_)) cells.resize(static_cast<std::size_t>(x_));
    } else if (final_byte == 'A' || final_byte == 'C') {
      if (!digits || count == 0) fail("a cursor move without a count", output);
      if (final_byte == 'A') {
        if (y_ - count < top_) fail("a cursor move past the top of the terminal", output);
        y_ -= count;
      } else {
        if (x_ + count >= width_) fail("a cursor move past the right edge", output);
        x_ += count;
      }
    } else {
      fail("a CSI other than A, C and K", output);
    }
    wrap_ = false;
    at_ = i + 1;
  }

  void glyph(const std::string& output) {
    const auto byte = static_cast<unsigned char>(output[at_]);
    std::size_t length = 1;
    char32_t c = byte;
    if (!utf8_) {
      c = table_->code_point[byte];
      if (c == 0) fail("a byte the charset has no character for", output);
    } else if (byte >= 0x80) {
      length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      if (byte < 0xC2 || byte > 0xF4 || at_ + length > output.size()) fail("not UTF-8", output);
      c = byte & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(output[at_ + k]);
        if ((next & 0xC0) != 0x80) fail("not UTF-8", output);
        c = c << 6 | (next & 0x3F);
      }
      static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        fail("not UTF-8 (overlong, a surrogate or too large)", output);
    }
    if (control(c)) fail("a control byte other than CR, LF, BEL and ESC", output);
    if (wrap_) {
      x_ = 0, wrap_ = false;
      line_feed();
    }
    auto& cells = lines_[static_cast<std::size_t>(y_)];
    if (cells.size() <= static_cast<std::size_t>(x_))
      cells.resize(static_cast<std::size_t>(x_) + 1);
    cells[static_cast<std::size_t>(x_)] = output.substr(at_, length);
    if (x_ == width_ - 1) wrap_ = true;
    else ++x_;
    at_ += length;
  }

  int width_, height_;
  bool utf8_;
  std::optional<ByteTable> table_;
  std::vector<std::vector<std::string>> lines_;
  int top_ = 0, y_ = 0, x_ = 0, reached_ = 0;
  bool wrap_ = false;
  std::size_t at_ = 0;
};

// The terminal's text screen, with the model checked each time the program blocks.
class CheckedDisplay : public Display {
 public:
  CheckedDisplay(const Pty& pty, terminal::TtyScreen& tty, ModelTerminal& model,
                 const Glyphs& glyphs, int width, int height, int start_row)
      : pty_(pty),
        tty_(tty),
        model_(model),
        glyphs_(glyphs),
        rows_checked_(width >= 80 && height >= 25),
        anchor_(model.y() - start_row),
        first_line_(model.y()),
        cursor_{start_row, 1} {}

  void mode_changed(const Screen& screen) override {
    tty_.mode_changed(screen);
    read();
    if (screen.mode().graphics()) return;
    FUZZ_CHECK(model_.x() == 0 && !model_.wrap(),
               "the text screen after a graphics one does not start a line");
    model_.begin_text_screen();
    first_line_ = model_.y();
    anchor_ = first_line_ - 1;
  }
  void frame_changed(const Screen& screen) override { tty_.frame_changed(screen); }
  void text_written(const Screen& screen, int row, int column) override {
    tty_.text_written(screen, row, column);
    if (++written_ % 256 == 0) pty_.drain(output_);  // the pty's buffer is not endless
  }
  void text_scrolled(const Screen& screen, int first_row, int last_row) override {
    tty_.text_scrolled(screen, first_row, last_row);
    if (!screen.mode().graphics()) ++anchor_;
  }
  void cursor_moved(const Screen& screen, int row, int column) override {
    tty_.cursor_moved(screen, row, column);
    cursor_ = {row, column};
  }
  void present(const Screen& screen) override {
    tty_.present(screen);
    read();
    if (screen.mode().graphics() || !rows_checked_) return;
    for (int row = 1; row <= 25; ++row) {
      const int y = anchor_ + row;
      std::string expected;
      for (char c : screen.row_text(row)) expected += glyphs_[static_cast<unsigned char>(c)];
      expected.erase(expected.find_last_not_of(' ') + 1);
      if (y < first_line_) continue;  // above the lines the text screen has had
      if (y > model_.reached()) {
        FUZZ_CHECK(expected.empty(), "a row with text has no line on the terminal",
                   "row " + std::to_string(row) + ": " + shown(expected));
        continue;
      }
      FUZZ_CHECK(model_.line(y) == expected, "a row does not show what the grid holds",
                 "row " + std::to_string(row) + " shows " + shown(model_.line(y)) +
                     ", the grid holds " + shown(expected));
    }
    FUZZ_CHECK(
        model_.y() == anchor_ + cursor_.first && model_.x() == cursor_.second - 1 && !model_.wrap(),
        "the terminal's cursor is not on the session's cursor cell",
        "row " + std::to_string(cursor_.first) + " column " + std::to_string(cursor_.second) +
            " is on line " + std::to_string(anchor_ + cursor_.first) +
            "; the terminal's is at line " + std::to_string(model_.y()) + " x " +
            std::to_string(model_.x()));
  }

  void read() {
    pty_.drain(output_);
    model_.read(output_);
  }

 private:
  const Pty& pty_;
  terminal::TtyScreen& tty_;
  ModelTerminal& model_;
  const Glyphs& glyphs_;
  bool rows_checked_;
  int anchor_;                  // the terminal's line of row 0 of the grid
  int first_line_;              // the terminal's line that the text screen began on
  std::pair<int, int> cursor_;  // the session's, which starts where the program began
  std::string output_;
  unsigned written_ = 0;
};

// Keys for input_number, handed out by the call that asks for them; Enter once they run out.
class QueueKeyboard : public Keyboard {
 public:
  Key next_key() override {
    if (keys.empty()) return {KeyKind::enter, 0};
    const Key key = keys.front();
    keys.pop_front();
    return key;
  }
  std::deque<Key> keys;
};

}  // namespace
}  // namespace sixteen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sixteen;
  using namespace sixteen::fuzz;
  if (size < 4) return 0;
  static const Pty pty;
  static const std::vector<Glyphs> all_glyphs = [] {
    std::vector<Glyphs> glyphs;
    for (std::string_view charset : charsets) glyphs.push_back(terminal::glyphs_for(charset));
    return glyphs;
  }();
  const Glyphs& glyphs = all_glyphs[data[0] % std::size(charsets)];
  const int width = widths[data[1] & 7], height = heights[(data[1] >> 3) & 3];
  const int start_line = data[2] % height;
  const int start_row = data[3] % 24 + 1;
  pty.resize(width, height);
  std::string ignored;
  pty.drain(ignored);

  ModelTerminal model(width, height, start_line, glyphs);
  std::optional<terminal::TtyScreen> tty;
  tty.emplace(pty.slave, glyphs, start_row);
  CheckedDisplay display(pty, *tty, model, glyphs, width, height, start_row);
  QueueKeyboard keyboard;
  memory::VirtualClock clock;
  memory::RecordingSpeaker speaker(clock);
  Session session({display, keyboard, clock, speaker}, {start_row, 1});

  std::size_t at = 4;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  std::ostringstream errors;
  const int status = run_program(
      [&](Session& s) {
        while (at < size) {
          const std::uint8_t op = next();
          switch (op % 10) {
            case 0:
            case 1:
            case 2: {  // text, of any bytes
              const std::size_t wanted = next() % 120;
              const std::size_t length = std::min(wanted, size - at);
              s.print_text({reinterpret_cast<const char*>(data + at), length});
              at += length;
              break;
            }
            case 3: s.end_line(); break;
            case 4:
              s.print_number(static_cast<float>(static_cast<std::int8_t>(next())) * 1.5f);
              break;
            case 5: {  // a graphics mode, kept to the end
              static constexpr int modes[] = {7, 9, 12};
              s.set_screen_mode(modes[(op / 10) % 3]);
              break;
            }
            case 6: s.pause(0); break;
            case 7: tty->bell(); break;
            case 8:
            case 9: {  // a line typed, erased and typed again, at a prompt
              const std::size_t wanted = next();
              const std::size_t count = std::min(wanted, size - at);
              for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t key = data[at++];
                if (key < 0xE0)
                  keyboard.keys.push_back(
                      {KeyKind::character, static_cast<std::uint8_t>(32 + key % 95)});
                else if (key < 0xF0) keyboard.keys.push_back({KeyKind::backspace, 0});
                else if (key < 0xF8) keyboard.keys.push_back({KeyKind::left, 0});
                else keyboard.keys.push_back({KeyKind::escape, 0});
              }
              static constexpr std::string_view prompts[] = {"", "n", "parol'",
                                                             "a prompt of more than half a row, "
                                                             "to wrap the line sooner"};
              s.input_number(prompts[(op / 10) % 4]);
              keyboard.keys.clear();
              break;
            }
          }
        }
      },
      session, "fuzz", errors);
  FUZZ_CHECK(status == 0 && errors.str().empty(), "the program did not end cleanly", errors.str());
  tty.reset();
  display.read();
  FUZZ_CHECK(model.x() == 0 && !model.wrap(), "the last line is not ended");
  return 0;
}
