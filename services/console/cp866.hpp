// Code page 866, the charset of the console's texts: ASCII below 0x80, Cyrillic and box drawing
// above.
#pragma once

#include <string>
#include <string_view>

namespace sixteen {

char32_t cp866_code_point(unsigned char byte);
std::string cp866_to_utf8(std::string_view text);

}  // namespace sixteen
