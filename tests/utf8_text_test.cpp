// Texts written in UTF-8, converted to code page 866 at compile time (cp866) and at run time
// (to_cp866), against the code page's own table.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "services/sixteen.hpp"

namespace sixteen {
namespace {

// The byte's character in UTF-8, as the literal of a source would hold it, NUL-terminated.
struct Encoded {
  char bytes[4] = {};
  std::size_t length = 0;
};
constexpr Encoded utf8_of(unsigned char byte) {
  const char32_t c = cp866_code_point(byte);
  Encoded e;
  if (c < 0x80) {
    e.bytes[e.length++] = static_cast<char>(c);
  } else if (c < 0x800) {
    e.bytes[e.length++] = static_cast<char>(0xC0 | (c >> 6));
    e.bytes[e.length++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    e.bytes[e.length++] = static_cast<char>(0xE0 | (c >> 12));
    e.bytes[e.length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    e.bytes[e.length++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  return e;
}

// What cp866() makes of one character, as a literal of its length gives it.
template <std::size_t length>
constexpr bool compiled_back(unsigned char byte) {
  const Encoded e = utf8_of(byte);
  char literal[length + 1] = {};
  for (std::size_t i = 0; i < length; ++i) literal[i] = e.bytes[i];
  const auto text = cp866_detail::converted(literal);
  return text.size() == 1 && static_cast<unsigned char>(text.view()[0]) == byte;
}

// Every byte, converted back while the test compiles.
constexpr std::array<bool, 256> compiled_round_trips = [] {
  std::array<bool, 256> ok{};
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    switch (utf8_of(b).length) {
      case 1: ok[byte] = compiled_back<1>(b); break;
      case 2: ok[byte] = compiled_back<2>(b); break;
      case 3: ok[byte] = compiled_back<3>(b); break;
    }
  }
  return ok;
}();

TEST(Utf8Text, EveryByteRoundTrips) {
  std::string all, all_utf8;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const Encoded e = utf8_of(static_cast<unsigned char>(byte));
    const std::string utf8(e.bytes, e.length);
    EXPECT_TRUE(compiled_round_trips[byte]);
    EXPECT_EQ(to_cp866(utf8), std::string(1, static_cast<char>(byte)));
    all += static_cast<char>(byte);
    all_utf8 += utf8;
  }
  EXPECT_EQ(to_cp866(all_utf8), all);
  EXPECT_EQ(to_cp866(cp866_to_utf8(all)), all);
}

TEST(Utf8Text, LiteralsBecomeTheServicesTexts) {
  constexpr auto hello = cp866("Привет, world");
  static_assert(hello.view() == "\x8f\xe0\xa8\xa2\xa5\xe2, world");
  static_assert(cp866(u8"Ёё░▀").view() == "\xf0\xf1\xb0\xdf");
  static_assert(cp866("").size() == 0);
  // A NUL written inside the text is a character of it; only the terminating one is left out.
  static_assert(cp866("a\0b").view() == std::string_view("a\0b", 3));
  EXPECT_EQ(to_cp866("добрый день"), std::string(cp866("добрый день")));
}

TEST(Utf8Text, RunTimeConversionNamesWhatItCannotConvert) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"héllo", "to_cp866: character 2, U+00E9, is not in code page 866"},
      {"Привет ✓", "to_cp866: character 8, U+2713, is not in code page 866"},
      {"a\U0001F600", "to_cp866: character 2, U+1F600, is not in code page 866"},
      {"ab\xff", "to_cp866: the text is not UTF-8 at byte 3 (0xFF)"},
      {"\xd0", "to_cp866: the text is not UTF-8 at byte 1 (0xD0)"},          // cut short
      {"x\xc0\xaf", "to_cp866: the text is not UTF-8 at byte 2 (0xC0)"},     // overlong '/'
      {"\xed\xa0\x80", "to_cp866: the text is not UTF-8 at byte 1 (0xED)"},  // a surrogate
      {"\xd0\x41", "to_cp866: the text is not UTF-8 at byte 1 (0xD0)"},      // no continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      to_cp866(c.text);
      ADD_FAILURE() << "converted";
    } catch (const ServiceError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace sixteen
