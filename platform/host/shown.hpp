// Text from outside (a command-line word, a setting's value, a file name, a library's error) as a
// message may show it: a control character or a byte that is not UTF-8 would act on the
// terminal, so it is shown as \xHH instead. Every message of the commands and the programs'
// executables goes out through it. Header-only, as the headless tool of the WebAssembly build has
// it too.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace sixteen::host {

inline std::string shown(std::string_view text) {
  std::string out;
  const auto escaped = [&](std::string_view bytes) {
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      static constexpr char digits[] = "0123456789abcdef";
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    bool whole = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    const bool control = lead < 0x20 || lead == 0x7F ||
                         (lead == 0xC2 && whole && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    if (!whole || control) {
      escaped(text.substr(i, whole ? length : 1));
      i += whole ? length : 1;
    } else {
      out += text.substr(i, length);
      i += length;
    }
  }
  return out;
}

// Lines, each shown, each line end kept: what a routine's end writes, "NAME: MESSAGE\n".
inline std::string shown_lines(std::string_view text) {
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    out += shown(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

// Writes `text` on `stream` and flushes it; false when it could not be written. The commands
// write their messages and answers so, not through the C++ streams, whose set-up (the C++
// library's locale, built by the first stream or by a file that includes <iostream>) is a good
// part of a statically linked command's start.
inline bool write_to(std::FILE* stream, std::string_view text) {
  const bool whole = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && whole;
}

}  // namespace sixteen::host
