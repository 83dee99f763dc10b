// What the terminal says it shows: its answers to a few queries sent when a picture opens, read
// from the keys' own stream without losing a key typed ahead; and what the user asks for instead
// (SIXTEEN_PICTURE, SIXTEEN_COLOURS).
//
// Asked: kitty's graphics query, the cell size in pixels (CSI 16 t) and the window's (CSI 14 t)
// where the terminal's size gives no pixels, and last the primary device attributes (CSI c),
// which every terminal answers: answers come in order, so that one ends the wait. At the start
// of a program on a terminal, the cursor's position (CSI 6n), on its own.
#pragma once

#include <cstddef>
#include <functional>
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
  bool answered = false;  // the device attributes came
  int attributes = 0;     // how often
  bool sixels = false;    // 4 among them
  bool kitty = false;     // the graphics query answered OK
  // Pixels as told, 0 when not: sizes no terminal has are weeded out where they are used.
  int cell_width = 0, cell_height = 0;
  int window_width = 0, window_height = 0;
  int cursor_row = 0, cursor_column = 0;  // the cursor's position, from 1; 0 when not told
};

// The queries, for a terminal whose size tells no pixels when `pixels_known` is false.
std::string terminal_queries(bool pixels_known);
inline constexpr std::string_view cursor_query = "\x1b[6n";

// Takes the answers out of the bytes read from the terminal, for the whole run; every other byte
// is passed on, in order, as typed.
//
// An answer may come in pieces, any time: what may still grow into one is held. A lone ESC, or
// ESC _ (Alt+_), may be a key by itself: the caller waits for more as for a lone Esc, then calls
// waited(). Anything longer is no key's whole sequence, so it is held until the rest comes. Once
// held bytes can no longer be an answer, they are the user's and go on as typed, unless they
// were surely the start of one (ESC _ G i, ESC [ ?, ESC [ 6 ; n ; or ESC [ 4 ; n ;, which no key
// sends): such a cut-off answer is taken out, and when it began in an earlier read, the bytes of
// the read that broke it are read afresh, as the user's keys come in reads of their own.
class AnswerReader {
 public:
  // Appends the bytes that are no answer to `typed`.
  void feed(unsigned char byte, std::string& typed);
  // The bytes of one read have all been fed.
  void read_ended() { carried_ = pending_.size(); }
  // Nothing came for a while: a key by itself that it held is handed on as typed.
  void waited(std::string& typed);
  // Whether it holds what may be a key by itself, to be waited on.
  bool holding_key() const { return pending_ == "\x1b" || pending_ == "\x1b_"; }
  // Whether it holds the start of an answer whose rest is still to come.
  bool holding_answer() const { return !pending_.empty() && !holding_key(); }
  // Whether `byte` would go on with what it holds rather than break it off.
  bool goes_on(unsigned char byte) const;
  const TerminalAnswers& answers() const { return answers_; }
  // Whether the graphics query was answered, OK or not.
  bool kitty_told() const { return kitty_told_; }

  // For tests: each answer as it is taken out, whole or cut off.
  std::function<void(std::string_view answer, bool whole)> on_answer;

 private:
  void take(std::string_view sequence);
  std::string pending_;      // the start of what may be an answer
  std::size_t carried_ = 0;  // how many of the bytes not yet passed on came in earlier reads
  TerminalAnswers answers_;
  bool kitty_told_ = false;
};

// Sends the queries to `out` and reads `in` (in raw mode) into `reader` until the device
// attributes come or `timeout_ms` passes. Bytes that are no answer are appended to `typed`; the
// reader goes on with what comes after. False when the queries could not be sent.
bool ask_terminal(int in, int out, bool pixels_known, int timeout_ms, AnswerReader& reader,
                  std::string& typed);
// The same for the cursor's position: until it comes.
bool ask_cursor(int in, int out, int timeout_ms, AnswerReader& reader, std::string& typed);

}  // namespace sixteen::terminal
