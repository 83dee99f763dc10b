// Code page 866, the charset of the console's texts: ASCII below 0x80, Cyrillic and box drawing
// above. A program's texts written in UTF-8 reach the services in it through cp866(), converted
// when the program is compiled, or to_cp866() for a text made while it runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace sixteen {

// Unicode code points of the bytes 0x80 to 0xFF of code page 866.
inline constexpr char16_t cp866_upper_half[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

constexpr char32_t cp866_code_point(unsigned char byte) {
  return byte < 0x80 ? byte : cp866_upper_half[byte - 0x80];
}

// The byte that stands for `c` in code page 866, or -1 when the code page lacks it.
constexpr int cp866_byte(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (int i = 0; i < 128; ++i)
    if (cp866_upper_half[i] == c) return 0x80 + i;
  return -1;
}

// One character of a UTF-8 text: its code point and its length in bytes, 0 where the bytes are
// not UTF-8 (a stray or missing continuation, an overlong form, a surrogate, beyond U+10FFFF).
struct Utf8Character {
  char32_t code_point;
  std::size_t length;
};

constexpr Utf8Character utf8_character(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t c = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) length = 2, c = lead & 0x1F, least = 0x80;
  else if ((lead & 0xF0) == 0xE0) length = 3, c = lead & 0x0F, least = 0x800;
  else if ((lead & 0xF8) == 0xF0) length = 4, c = lead & 0x07, least = 0x10000;
  else return {0, 0};
  if (text.size() - at < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, length};
}

// A text in code page 866 made at compile time, at most `capacity` bytes; it goes where the
// services take a text.
template <std::size_t capacity>
class Cp866Text {
 public:
  constexpr std::string_view view() const { return {bytes_, size_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT: a text as any other
  constexpr std::size_t size() const { return size_; }

  constexpr void push_back(char byte) { bytes_[size_++] = byte; }

 private:
  char bytes_[capacity] = {};
  std::size_t size_ = 0;
};

namespace cp866_errors {
// A compile-time conversion stops at what it cannot convert by reading past one of these: the
// compiler's error names the array and gives the subscript, the character's code point in
// decimal (or the byte, counted from 1, where the text stops being UTF-8).
inline constexpr bool code_page_866_lacks_the_character_of_code_point[1] = {};
inline constexpr bool the_text_is_not_utf8_at_byte[1] = {};
}  // namespace cp866_errors

namespace cp866_detail {
// What cp866() evaluates; at run time it would read past the arrays above, so only cp866()
// and the tests call it.
template <class Unit, std::size_t length>
constexpr Cp866Text<length> converted(const Unit (&utf8)[length]) {
  char units[length] = {};
  for (std::size_t i = 0; i < length; ++i) units[i] = static_cast<char>(utf8[i]);
  // A literal ends with its terminating NUL, which is not part of the text.
  const std::string_view text(units, length > 0 && units[length - 1] == 0 ? length - 1 : length);
  Cp866Text<length> out;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = utf8_character(text, at);
    if (c.length == 0 && cp866_errors::the_text_is_not_utf8_at_byte[at + 1]) break;
    const int byte = cp866_byte(c.code_point);
    if (byte < 0 && cp866_errors::code_page_866_lacks_the_character_of_code_point[c.code_point])
      break;
    out.push_back(static_cast<char>(byte));
    at += c.length;
  }
  return out;
}
}  // namespace cp866_detail

// The text of a literal written in UTF-8, in code page 866, converted when the program is
// compiled: `s.print_text(sixteen::cp866("Привет"))`. A character the code page lacks, or a
// text that is not UTF-8, is a compile error that names it.
template <class Unit, std::size_t length>
requires(
    std::is_same_v<Unit, char> ||
    std::is_same_v<Unit, char8_t>) consteval Cp866Text<length> cp866(const Unit (&utf8)[length]) {
  return cp866_detail::converted(utf8);
}

// The same for a text made while the program runs. Throws ServiceError naming the first
// character the code page lacks (its code point, and its place counted in characters from 1),
// or the first byte that is not UTF-8.
std::string to_cp866(std::string_view utf8);

std::string cp866_to_utf8(std::string_view text);
// Appends the UTF-8 bytes of `c` (below U+10000).
void append_utf8(std::string& out, char32_t c);

}  // namespace sixteen
