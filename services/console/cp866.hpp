// Code page 866, the charset of the console's texts: ASCII below 0x80, Cyrillic and box drawing
// above.
#pragma once

#include <string>
#include <string_view>

namespace sixteen {

char32_t cp866_code_point(unsigned char byte);
std::string cp866_to_utf8(std::string_view text);
// Appends the UTF-8 bytes of `c` (below U+10000).
void append_utf8(std::string& out, char32_t c);

}  // namespace sixteen
