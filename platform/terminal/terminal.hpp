// The terminal back end: the text screen on the user's terminal.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "picture.hpp"
#include "platform/lines/lines.hpp"
#include "query.hpp"
#include "services/ports.hpp"

namespace sixteen::terminal {

// The text screen and its keys on standard input and output. When they are a terminal, the
// program's lines appear below what it shows and scroll as it scrolls, keys are read raw without
// echo (the line editor echoes), and the terminal is restored exactly on every way out: normal
// end, end of input, Ctrl+C and the other ending signals (status 128 + signal), a crash, and
// suspend (Ctrl+Z; raw mode and the input line come back on resume). When they are not, plain
// lines go out and each input line is the keys of one line followed by Enter.
class Console {
 public:
  // Restores the terminal, within a few hundred ms even when it has stopped reading: what it
  // has not taken by then is thrown away.
  virtual ~Console() = default;
  // The text screen; mode changes to a graphics screen and back leave what the terminal shows.
  virtual Display& display() = 0;
  virtual Keyboard& keyboard() = 0;
  // Where the text cursor stands when the program starts.
  virtual SessionOptions start() const = 0;
  // The terminal's bell, when standard output is a terminal; else nothing.
  virtual void bell() = 0;
  // Graphics screens drawn in the terminal, opened at the first call: keys are then read while
  // the picture goes on. Null, with the reason, when the terminal cannot show a picture (or
  // standard input or output is no terminal). `ready` is called just before the terminal
  // switches to the picture.
  virtual Picture* picture(std::string& why_not, const std::function<void()>& ready) = 0;
  // Back to the text screen where it was before the picture.
  virtual void close_picture() = 0;
  // Where the text of a graphics screen that is not shown goes, as plain lines: the prompts, the
  // typed echo and the lines a program writes there, in the terminal's scrolling text (the line
  // mended as the echo is erased) or on the stream.
  virtual lines::LineDisplay& lines() = 0;
};

// Opens the console of the program `name` and installs the handlers of the ending signals. Never
// fails: when standard output is no terminal (or TERM is "dumb"), or `use_terminal` is false, it
// is the plain-line console; when only standard input is no terminal, its lines are the keys.
// Code page 866 goes out in the locale's Cyrillic charset (KOI8-R, KOI8-U, CP866, CP1251,
// ISO-8859-5), else in UTF-8. A picture is drawn as `settings` ask.
std::unique_ptr<Console> open_console(std::string_view name, bool use_terminal,
                                      const PictureSettings& settings = {});

}  // namespace sixteen::terminal
