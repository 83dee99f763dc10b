// Decimal text of single-precision numbers: the shortest digits that read back as the same
// float, written the way std::to_chars writes them, and the reading back itself.
//
// Built on snprintf and strtof (always in the C locale) rather than <charconv>, whose
// floating-point half not every C++ library has; every build uses these, so a trace or a printed
// number is the same text wherever the services run.
#pragma once

#include <string>
#include <string_view>

namespace sixteen {

// The shortest decimal d.ddd x 10^exponent that reads back as a positive finite `magnitude`
// (the nearest such when several have as few digits): digits without point or trailing zeros.
struct ShortestDecimal {
  std::string digits;
  int exponent = 0;
};
ShortestDecimal shortest_decimal(float magnitude);

// As std::to_chars(first, last, value) writes it: fixed or scientific, whichever is shorter.
std::string shortest_text(float value);
// As std::to_chars(first, last, value, std::chars_format::scientific) writes it.
std::string shortest_scientific(float value);

// The float a whole decimal text (as std::from_chars reads it: optional '-', digits, point,
// exponent, "inf", "nan") stands for, rounded to nearest; false when the text is not one.
bool read_float(std::string_view text, float& value);

}  // namespace sixteen
