// What a code page 866 byte of the text grid looks like on the user's terminal: the bytes of
// its glyph in the charset the terminal shows.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sixteen::terminal {

// The glyph bytes of each of the 256 codes. Control codes get the pictures the period console
// showed for them (0 a blank), so no byte of the grid ever reaches the terminal as a control.
class Glyphs {
 public:
  const std::string& operator[](unsigned char code) const { return glyphs_[code]; }
  const std::string& charset() const { return charset_; }

 private:
  friend Glyphs glyphs_for(std::string_view charset);
  std::array<std::string, 256> glyphs_;
  std::string charset_;
};

// The charset of the locale of LC_ALL, LC_CTYPE or LANG (the first one set), as glibc names it;
// when that locale is not installed, the part of its name after the dot ("ru_RU.KOI8-R").
std::string locale_charset();

// Glyphs in `charset` when it is one of the 8-bit Cyrillic charsets (KOI8-R, KOI8-U, CP866,
// CP1251, ISO-8859-5); in UTF-8 for anything else, since a terminal whose locale cannot show
// Cyrillic (C, POSIX, Latin-1) is a UTF-8 terminal nearly always. Codes that the charset cannot
// show become "?".
Glyphs glyphs_for(std::string_view charset);

}  // namespace sixteen::terminal
