// Fuzz target: the terminal's answers read out of the keys' stream, and the picture's layout on
// the sizes they and the terminal tell.
//
// The input: bytes 0-7 the terminal's size as the kernel tells it (columns, rows, pixels across
// and down; two bytes each, high first), bytes 8-23 four sizes of any value (four bytes each)
// for the layout alone; the rest are the terminal's bytes, fed to an AnswerReader as the
// terminal's keyboard feeds it. 0xFE stands for the end of a read, 0xFF for the end of a read
// and a wait long enough for a lone Esc (a terminal sends neither byte in an answer or a key's
// sequence, and any other byte above 0x7E still reaches the reader).
//
// Checked: the bytes typed are the input less the answers taken out, in order (an answer byte
// 0x01 ends the input, which nothing can continue, so nothing is held at the end); every answer
// taken whole is one of the answers' forms and every one cut off starts as only an answer does,
// so input with no such start is typed as it came; the answers told are the ones taken. The
// layout on any sizes, and on the sizes answered, stays on the terminal with its text line under
// it, its cell within the largest a terminal has, and the pixel image within its largest size at
// whole pixels a cell.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "layout_check.hpp"
#include "platform/terminal/picture_model.hpp"
#include "platform/terminal/query.hpp"

using namespace sixteen::terminal;
using sixteen::fuzz::check_picture_layout;
using sixteen::fuzz::fail;
using sixteen::fuzz::shown;

namespace {

constexpr unsigned char read_end_byte = 0xFE, wait_byte = 0xFF, last_byte = 0x01;

long long take(const std::uint8_t*& data, std::size_t& size, int bytes) {
  unsigned long long v = 0;
  for (int i = 0; i < bytes; ++i) {
    v <<= 8;
    if (size > 0) {  // past the end, zeros
      v |= *data++;
      --size;
    }
  }
  return bytes == 4 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(v))
                    : static_cast<long long>(v);
}

bool starts(std::string_view s, std::string_view with) { return s.substr(0, with.size()) == with; }

bool answer_start(std::string_view s) {
  return starts(s, "\x1b_Gi") || starts(s, "\x1b[?") || starts(s, "\x1b[6;") ||
         starts(s, "\x1b[4;");
}

// ESC [ n ; n R, where the cursor stands: asked at the start, and taken out whenever it comes.
bool cursor_position(std::string_view s) {
  if (!starts(s, "\x1b[") || s.size() < 6 || s.back() != 'R') return false;
  const std::string_view numbers = s.substr(2, s.size() - 3);
  const std::size_t semicolon = numbers.find(';');
  if (semicolon == 0 || semicolon == std::string_view::npos || semicolon + 1 == numbers.size())
    return false;
  for (std::size_t i = 0; i < numbers.size(); ++i)
    if (i != semicolon && (numbers[i] < '0' || numbers[i] > '9')) return false;
  return true;
}

// Whether `s` begins with a whole cursor position.
bool starts_cursor_position(std::string_view s) {
  const std::size_t r = s.find('R');
  return r != std::string_view::npos && cursor_position(s.substr(0, r + 1));
}

bool whole_answer(std::string_view s) {
  if (cursor_position(s)) return true;
  if (starts(s, "\x1b_Gi=31;")) return s.size() >= 12 && s.substr(s.size() - 2) == "\x1b\\";
  if (!answer_start(s) || s.size() < 4) return false;
  return s.back() == (s[2] == '?' ? 'c' : 't');
}

void check_layout(const Layout& l, int columns, int rows, const std::string& at) {
  const bool told =
      columns > 0 && rows > 0 && columns <= most_terminal_cells && rows <= most_terminal_cells;
  FUZZ_CHECK(told ? l.columns == columns && l.rows == rows : l.columns == 80 && l.rows == 24,
             "the terminal's size, or 80x24 when it tells none", at);
  FUZZ_CHECK((l.cell_width == 0) == (l.cell_height == 0) && l.cell_width >= 0 &&
                 l.cell_width <= most_cell_pixels && l.cell_height <= most_cell_pixels,
             "a cell a terminal has, or none", at);
  check_picture_layout(l, at);
}

std::string sizes(long long columns, long long rows, long long x, long long y) {
  return std::to_string(columns) + "x" + std::to_string(rows) + " cells, " + std::to_string(x) +
         "x" + std::to_string(y) + " pixels";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int columns = static_cast<int>(take(data, size, 2)),
            rows = static_cast<int>(take(data, size, 2));
  const int x_pixels = static_cast<int>(take(data, size, 2)),
            y_pixels = static_cast<int>(take(data, size, 2));
  int any[4];
  for (int& v : any) v = static_cast<int>(take(data, size, 4));
  check_layout(fit_layout(any[0], any[1], any[2], any[3]), any[0], any[1],
               sizes(any[0], any[1], any[2], any[3]));

  // As the terminal's keyboard feeds the reader: a lone ESC held from the last read that the
  // next does not go on with came by itself.
  AnswerReader reader;
  std::string typed, input;
  struct Taken {
    std::size_t at;  // where among the typed bytes
    std::string bytes;
    bool whole;
  };
  std::vector<Taken> taken;
  reader.on_answer = [&](std::string_view answer, bool whole) {
    taken.push_back({typed.size(), std::string(answer), whole});
  };
  bool read_start = true;
  auto feed = [&](unsigned char byte) {
    if (read_start && reader.holding_key() && !reader.goes_on(byte)) reader.waited(typed);
    read_start = false;
    reader.feed(byte, typed);
    input += static_cast<char>(byte);
  };
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == read_end_byte || data[i] == wait_byte) {
      reader.read_ended();
      if (data[i] == wait_byte) reader.waited(typed);
      read_start = true;
      continue;
    }
    feed(data[i]);
  }
  reader.read_ended();
  read_start = true;
  feed(last_byte);
  FUZZ_CHECK(!reader.holding_key() && !reader.holding_answer(), "held after the last byte",
             shown(input));

  std::string rebuilt;
  std::size_t from = 0;
  bool attributes = false, kitty = false;
  for (const Taken& t : taken) {
    FUZZ_CHECK(t.at >= from && t.at <= typed.size(), "an answer out of order", shown(input));
    rebuilt.append(typed, from, t.at - from);
    rebuilt += t.bytes;
    from = t.at;
    FUZZ_CHECK(t.whole ? whole_answer(t.bytes) : answer_start(t.bytes) && t.bytes.size() <= 256,
               t.whole ? "a whole answer of no answer's form" : "a cut-off answer that may be keys",
               shown(t.bytes) + " in " + shown(input));
    attributes = attributes || (t.whole && t.bytes[2] == '?');
    kitty = kitty || (t.whole && t.bytes[1] == '_');
  }
  rebuilt.append(typed, from);
  FUZZ_CHECK(rebuilt == input, "the typed bytes are not the input less the answers",
             shown(input) + " typed " + shown(typed));
  bool starts_an_answer = false;
  for (std::size_t i = 0; i < input.size(); ++i)
    starts_an_answer = starts_an_answer || answer_start(std::string_view(input).substr(i)) ||
                       starts_cursor_position(std::string_view(input).substr(i));
  FUZZ_CHECK(starts_an_answer || taken.empty(), "keys taken for an answer", shown(input));

  const TerminalAnswers& a = reader.answers();
  FUZZ_CHECK(a.answered == attributes && reader.kitty_told() == kitty && (!a.kitty || kitty) &&
                 (!a.sixels || attributes),
             "answers told that were not taken", shown(input));
  for (const int v : {a.cell_width, a.cell_height, a.window_width, a.window_height})
    FUZZ_CHECK(v >= 0 && v <= 1'000'000, "a size beyond any told", std::to_string(v));

  const CellPixels cell =
      answered_cell(a.cell_width, a.cell_height, a.window_width, a.window_height, columns, rows);
  const std::string at = sizes(columns, rows, x_pixels, y_pixels) + ", answered " + shown(input);
  FUZZ_CHECK(cell.width >= 0 && cell.width <= most_cell_pixels && cell.height >= 0 &&
                 cell.height <= most_cell_pixels && (cell.width == 0) == (cell.height == 0),
             "a cell answered that no terminal has", at);
  check_layout(fit_terminal(columns, rows, x_pixels, y_pixels, cell), columns, rows, at);
  return 0;
}
