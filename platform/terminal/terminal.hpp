// The terminal back end: the text screen on the user's terminal, and the plain-line console when
// there is none.
#pragma once

#include <memory>
#include <string>

#include "picture.hpp"
#include "platform/console.hpp"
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
//
// Its picture is the graphics screen drawn in the terminal, with keys read while it goes on:
// refused when the terminal cannot show one, or standard input is no terminal. Code page 866
// goes out in the locale's Cyrillic charset (KOI8-R, KOI8-U, CP866, CP1251, ISO-8859-5), else in
// UTF-8.
//
// The machine's table entries. The terminal installs the handlers of the ending signals, and
// refuses when standard output is no terminal, TERM is "dumb", its modes cannot be set, or the
// request asks for plain lines; when only standard input is no terminal, its lines are the keys.
// It draws the picture as SIXTEEN_PICTURE and SIXTEEN_COLOURS ask. The plain lines never refuse:
// they refuse a picture for the reason the terminal gave.
std::unique_ptr<machine::Console> try_terminal(const machine::ConsoleRequest& request,
                                               machine::Refusal& refusal);
std::unique_ptr<machine::Console> try_plain_lines(const machine::ConsoleRequest& request,
                                                  machine::Refusal&);
// SIXTEEN_PICTURE's and SIXTEEN_COLOURS's values known, else false with the one line to say.
bool check_picture_settings(std::string& error);

}  // namespace sixteen::terminal
