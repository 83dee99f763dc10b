/*
 * Converts text between code page 866 and UTF-8 at run time, both ways through the header's one
 * table. Decoding cannot fail, as every byte has a code point; encoding stops with a ServiceError
 * at the first character it cannot convert, so no partial text is returned.
 */
#include "cp866.hpp"

#include <cstdio>

#include "services/session.hpp"

namespace sixteen {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Five high bits, then six low ones: U+0410 becomes D0 90.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string cp866_to_utf8(std::string_view text) {
  std::string out;
  // Two bytes fit Cyrillic; box drawing takes three, so the string may still grow.
  out.reserve(text.size() * 2);
  for (char c : text) append_utf8(out, cp866_code_point(static_cast<unsigned char>(c)));
  return out;
}

std::string to_cp866(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // `at` counts bytes from 0, `place` characters from 1 for the message.
  for (std::size_t at = 0, place = 1; at < utf8.size(); ++place) {
    const Utf8Character c = utf8_character(utf8, at);
    char named[48];
    if (c.length == 0) {
      std::snprintf(named, sizeof named, "byte %zu (0x%02X)", at + 1,
                    static_cast<unsigned char>(utf8[at]));
      throw ServiceError("to_cp866: the text is not UTF-8 at " + std::string(named));
    }
    const int byte = cp866_byte(c.code_point);
    if (byte < 0) {
      std::snprintf(named, sizeof named, "U+%04X", static_cast<unsigned>(c.code_point));
      throw ServiceError("to_cp866: character " + std::to_string(place) + ", " + named +
                         ", is not in code page 866");
    }
    out += static_cast<char>(byte);
    at += c.length;
  }
  return out;
}

}  // namespace sixteen
