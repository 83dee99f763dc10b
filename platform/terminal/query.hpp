// What the terminal says it shows: its answers to a few queries sent when a picture opens, read
// from the keys' own stream without losing a key typed ahead; and what the user asks for instead
// (SIXTEEN_PICTURE, SIXTEEN_COLOURS).
//
// Asked: kitty's graphics query, the cell size in pixels (CSI 16 t) and the window's (CSI 14 t)
// where the terminal's size gives no pixels, and last the primary device attributes (CSI c),
// which every terminal answers: answers come in order, so that one ends the wait.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace sixteen::terminal {

// SIXTEEN_PICTURE=symbols|sixel|kitty: the format, else as the terminal answers (auto, unset or
// empty). SIXTEEN_COLOURS=16|256|true: the symbols' colours, else as TERM and COLORTERM tell
// (auto, unset or empty). Pixel formats show the screen's own colours whatever the depth.
struct PictureSettings {
  enum class Format { ask, symbols, sixel, kitty } format = Format::ask;
  enum class Colours { ask, c16, c256, truecolor } colours = Colours::ask;
};
// False, with the error for its one line, for an unknown value.
bool read_picture_settings(const char* picture, const char* colours, PictureSettings& settings,
                           std::string& error);

struct TerminalAnswers {
  bool answered = false;                // the device attributes came
  bool sixels = false;                  // 4 among them
  bool kitty = false;                   // the graphics query answered OK
  int cell_width = 0, cell_height = 0;  // pixels, 0 when not told
  int window_width = 0, window_height = 0;
};

// The queries, for a terminal whose size tells no pixels when `pixels_known` is false.
std::string terminal_queries(bool pixels_known);

// Takes the answers out of the bytes read from the terminal; every other byte is passed on, in
// order, as typed.
class AnswerReader {
 public:
  // Appends the bytes that are no answer to `typed`.
  void feed(unsigned char byte, std::string& typed);
  // The wait is over: a sequence cut short is handed on as typed.
  void give_up(std::string& typed);
  const TerminalAnswers& answers() const { return answers_; }
  // Whether it holds the start of an answer.
  bool holding() const { return !pending_.empty(); }

 private:
  void take(std::string_view sequence);
  std::string pending_;  // the start of what may be an answer
  TerminalAnswers answers_;
};

// Sends the queries to `out` and reads `in` (in raw mode) until the device attributes come or
// `timeout_ms` passes. Bytes that are no answer are appended to `typed`. When the wait ends
// without them, `late` keeps reading answers for the caller, who feeds it what comes next.
TerminalAnswers ask_terminal(int in, int out, bool pixels_known, int timeout_ms, std::string& typed,
                             AnswerReader& late);

}  // namespace sixteen::terminal
