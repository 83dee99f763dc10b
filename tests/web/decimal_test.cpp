// The decimal texts of services/decimal.hpp against the C++ library's <charconv>, which the
// services used before and which a WebAssembly build lacks. Built only where <charconv> has
// floating point. A wide sample of bit patterns: every sign and exponent, each power of two's
// neighbours (where the reading interval is lopsided), the whole numbers below 2^24 (a short
// way of their own) and past it (written with exact digits), the subnormals, and an even spread
// over all the rest.
#include "services/decimal.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace sixteen {
namespace {

float from_bits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::uint32_t bits_of(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

std::vector<std::uint32_t> sample() {
  std::vector<std::uint32_t> bits;
  for (std::uint32_t sign : {0u, 0x80000000u}) {
    for (std::uint32_t exponent = 0; exponent <= 255; ++exponent) {
      const std::uint32_t base = sign | exponent << 23;
      for (std::uint32_t m = 0; m < 64; ++m) bits.push_back(base | m);                // just above
      for (std::uint32_t m = 0x7FFFC0; m <= 0x7FFFFF; ++m) bits.push_back(base | m);  // just below
    }
    for (std::uint32_t b = 0x4B800000; b < 0x4C000000; b += 97) bits.push_back(sign | b);  // 2^24..
    for (std::uint32_t b = 0x5E000000; b < 0x5F000000; b += 4099)
      bits.push_back(sign | b);                                                  // ~1e18
    for (std::uint32_t b = 1; b < 0x800000; b += 211) bits.push_back(sign | b);  // subnormals
  }
  for (std::uint32_t n = 0; n < 16777216; n += n < 100000 ? 1 : 331) {  // each its own float
    const float whole = static_cast<float>(n);
    std::uint32_t b;
    std::memcpy(&b, &whole, sizeof b);
    bits.push_back(b);
    bits.push_back(b | 0x80000000u);
  }
  for (std::uint64_t b = 0; b <= 0xFFFFFFFF; b += 21011)
    bits.push_back(static_cast<std::uint32_t>(b));
  return bits;
}

std::string library_text(float value, bool scientific) {
  char buffer[64];
  const auto end =
      scientific
          ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr
          : std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return {buffer, end};
}

TEST(Decimal, TextsAreTheLibrarysOverAWideSampleOfFloats) {
  int differences = 0;
  for (const std::uint32_t bits : sample()) {
    const float value = from_bits(bits);
    const std::string plain = library_text(value, false), sci = library_text(value, true);
    if (shortest_text(value) != plain || shortest_scientific(value) != sci) {
      ADD_FAILURE() << std::hex << bits << ": " << shortest_text(value) << " / "
                    << shortest_scientific(value) << ", the library writes " << plain << " / "
                    << sci;
      if (++differences == 20) return;
    }
  }
}

TEST(Decimal, ReadsBackWhatTheLibraryReads) {
  int differences = 0;
  for (const std::uint32_t bits : sample()) {
    const float value = from_bits(bits);
    if (value != value) continue;  // NaN has no one value to compare
    for (bool scientific : {false, true}) {
      const std::string text = library_text(value, scientific);
      float ours = 0, theirs = 0;
      std::from_chars(text.data(), text.data() + text.size(), theirs);
      if (!read_float(text, ours) || bits_of(ours) != bits_of(theirs)) {
        ADD_FAILURE() << text;
        if (++differences == 20) return;
      }
    }
  }
}

TEST(Decimal, ReadsOnlyAWholeNumberInRange) {
  for (const char* text :
       {"", "-", ".", "+1", " 1", "1 ", "1x", "1e", "1e+", "0x1p3", "1e39", "in"}) {
    float value = 7;
    EXPECT_FALSE(read_float(text, value)) << text;
    EXPECT_EQ(value, 7) << text;
  }
}

}  // namespace
}  // namespace sixteen
