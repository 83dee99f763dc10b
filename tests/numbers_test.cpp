// Numbers as the console writes and reads them, and the code page 866 table.
#include "services/console/numbers.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "services/console/cp866.hpp"
#include "services/real.hpp"

namespace sixteen {
namespace {

// ---- read_number ---------------------------------------------------------------------------

struct ReadCase {
  std::string_view line;
  float value;
};

void expect_reads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string("line \"") + std::string(c.line) + "\"");
    const NumberReading reading = read_number(c.line);
    EXPECT_FALSE(reading.too_large);
    EXPECT_EQ(reading.value, c.value);
  }
}

TEST(ReadNumber, DecimalNumbers) {
  expect_reads({
      {"12abc", 12},
      {"-.5e1", -5},
      {"1,5", 1},  // a comma ends the number
      {"42", 42},
      {"   42", 42},
      {"+3", 3},
      {"-3", -3},
      {"3.25", 3.25f},
      {".5", 0.5f},
      {"5.", 5},
      {"1.5.3", 1.5f},  // a second point ends it
      {"1 2", 1},       // so does a blank inside
      {"0.1", 0.1f},
      {"007", 7},
      {"19999", 19999},
      {"-32768", -32768},
  });
}

TEST(ReadNumber, ExponentOfEOrDInEitherCase) {
  expect_reads({
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D3", 1000},
      {"1d3", 1000},
      {"1E+2", 100},
      {"2.5E-1", 0.25f},
      {"1d-2", 0.01f},
      {"-4e0", -4},
      {"1e5x", 100000},
      {"1E+3.5", 1000},  // the exponent has no point
      {"5E0012", 5e12f},
  });
}

TEST(ReadNumber, WhatGivesZero) {
  expect_reads({
      {"", 0},
      {" ", 0},
      {"abc", 0},
      {"-", 0},
      {"+", 0},
      {".", 0},
      {"-.", 0},
      {"- 5", 0},  // no digit right after the sign
      {"E5", 0},
      {"1E", 0},  // an exponent letter without a digit
      {"1E+", 0},
      {"1Ex", 0},
      {"5D-", 0},
      {"-0", 0},
      {"1E-50", 0},  // below the smallest single-precision number: not too large
      {"1E-99999999999", 0},
  });
}

// Every digit before the exponent counts, leading zeros and those after the point too.
TEST(ReadNumber, AtMost18Digits) {
  expect_reads({
      {"123456789012345678", 123456789012345678.0f},
      {"1234567890123456789", 0},
      {"99999999999999999999", 0},
      {"000000000000000001", 1},
      {"0000000000000000001", 0},
      {"0.00000000000000001", 1e-17f},
      {"0.000000000000000001", 0},
      {"12345678901234567.8", 12345678901234567.8f},
      {"12345678901234567.89", 0},
      {"1.00000000000000000", 1},
      {"1.000000000000000000", 0},
      {"-123456789012345678E-10", -12345678.9012345678f},
  });
}

// Stored once as a single-precision number, as a program variable is.
TEST(ReadNumber, RoundedOnceToSinglePrecision) {
  expect_reads({
      {"7.00000001", 7},
      {"16777217", 16777216},
      {"0.30000000000000001", 0.3f},
      {"3.4028235E38", std::numeric_limits<float>::max()},
      {"1E-40", 1e-40f},
  });
  EXPECT_EQ(read_number("7.00000001").value, Real(7.00000001L).stored());
}

TEST(ReadNumber, BasedNumbersAreSigned16Bit) {
  expect_reads({
      {"&HFFFF", -1},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&hff", 255},
      {"&H1f", 31},
      {"&B101", 5},
      {"&b1111111111111111", -1},
      {"&O17", 15},
      {"&o777", 511},
      {"&17", 15},
      {"&18", 1},  // 8 is no octal digit
      {"&B102", 2},
      {"&HFFFFG", -1},
      {"&H0000FFFF", -1},  // leading zeros add no bits
      {"   &H10", 16},
      {"&", 0},
      {"&H", 0},
      {"&B", 0},
      {"&O", 0},
      {"&X1", 0},
      {"&H-1", 0},
      {"-&H1", 0},
  });
}

TEST(ReadNumber, TooLarge) {
  for (std::string_view line :
       {"1E39", "-1E39", "3.5E38", "99999E99", "1E999999999999", "&H10000", "&HFFFFF",
        "&B11111111111111111", "&O200000", "&200000", "&H123456789ABCDEF0123"}) {
    SCOPED_TRACE(line);
    const NumberReading reading = read_number(line);
    EXPECT_TRUE(reading.too_large);
    EXPECT_EQ(reading.value, 0);
  }
}

// ---- format_number ---------------------------------------------------------------------------

struct FormatCase {
  float value;
  std::string_view text;
};

void expect_formats(const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_number(c.value), c.text);
  }
}

TEST(FormatNumber, WholeNumbers) {
  expect_formats({
      {7, " 7 "},
      {-7, "-7 "},
      {0, " 0 "},
      {-0.0f, " 0 "},
      {100, " 100 "},
      {19999, " 19999 "},
      {-32768, "-32768 "},
      {16777216, " 16777216 "},
      {1099511627776.0f, " 1099511627776 "},       // 2^40
      {123456789012345.0f, " 123456788103168 "},   // the stored value, all its digits
      {-100000000376832.0f, "-100000000376832 "},  // 1E14 as stored
  });
}

// The largest single-precision number below 10^15 is a whole number of 15 digits.
TEST(FormatNumber, LargestWholeNumberOf15Digits) {
  const float below = 999999986991104.0f;
  ASSERT_GT(static_cast<double>(std::nextafter(below, 2e15f)), 1e15);
  expect_formats({
      {below, " 999999986991104 "},
      {-below, "-999999986991104 "},
  });
}

// Other numbers: the fewest digits that read back as the same value, as a plain decimal when
// that needs at most 5 zeros after the point and fewer than 16 digits before it.
TEST(FormatNumber, OtherNumbers) {
  expect_formats({
      {0.5f, " 0.5 "},
      {-0.5f, "-0.5 "},
      {1.5f, " 1.5 "},
      {12.25f, " 12.25 "},
      {0.1f, " 0.1 "},
      {1.0f / 3, " 0.33333334 "},
      {-2.0f / 3, "-0.6666667 "},
      {123456.5f, " 123456.5 "},
      {0.0001f, " 0.0001 "},
      {-0.0001f, "-0.0001 "},
      {1e-5f, " 0.00001 "},
      {1.25e-6f, " 0.00000125 "},
      {1e-6f, " 0.000001 "},
      {1e-7f, " 1E-07 "},
      {1.5e-7f, " 1.5E-07 "},
      {-1.5e-7f, "-1.5E-07 "},
      {1e-38f, " 1E-38 "},
      {1e-45f, " 1E-45 "},
      {1000000054099968.0f, " 1.00000005E+15 "},
      {1e16f, " 1E+16 "},
      {-1.5e20f, "-1.5E+20 "},
      {std::numeric_limits<float>::max(), " 3.4028235E+38 "},
  });
}

// What is written reads back as the same value.
TEST(FormatNumber, ReadsBack) {
  for (float v : {0.5f, 1.0f / 3, -2.0f / 7, 1.5e-7f, 123456.5f, 3.0e10f, 1e-38f, -19999.0f,
                  std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()}) {
    SCOPED_TRACE(v);
    const NumberReading reading = read_number(format_number(v));
    EXPECT_FALSE(reading.too_large);
    EXPECT_EQ(reading.value, v);
  }
}

// ---- code page 866 ---------------------------------------------------------------------------

// UTF-8 of one code page 866 byte as glibc's converter has it; empty when it has none.
std::string iconv_utf8(iconv_t cd, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* in_p = in;
  char* out_p = out;
  std::size_t in_left = 1, out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1)) return {};
  return std::string(out, out_p);
}

char32_t decode_utf8(const std::string& s) {
  const auto b = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[i]));
  };
  switch (s.size()) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return 0xFFFFFFFF;
  }
}

TEST(Cp866, AllBytesAgreeWithIconv) {
  const iconv_t cd = iconv_open("UTF-8", "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no CP866";
  std::string all, expected;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string utf8 = iconv_utf8(cd, static_cast<unsigned char>(byte));
    ASSERT_FALSE(utf8.empty());
    EXPECT_EQ(cp866_to_utf8(std::string(1, static_cast<char>(byte))), utf8);
    EXPECT_EQ(cp866_code_point(static_cast<unsigned char>(byte)), decode_utf8(utf8));
    all += static_cast<char>(byte);
    expected += utf8;
  }
  iconv_close(cd);
  EXPECT_EQ(cp866_to_utf8(all), expected);
}

TEST(Cp866, CyrillicText) {
  EXPECT_EQ(cp866_to_utf8("\x8f\xe0\xa8\xa2\xa5\xe2, world"), "Привет, world");
  EXPECT_EQ(cp866_to_utf8("\xf0\xf1"), "Ёё");
  EXPECT_EQ(cp866_to_utf8(""), "");
  EXPECT_EQ(cp866_code_point(0x80), U'А');
  EXPECT_EQ(cp866_code_point(0xEF), U'я');
  EXPECT_EQ(cp866_code_point(0xFF), U'\u00A0');
}

}  // namespace
}  // namespace sixteen
