// Numbers as the console writes and reads them.
//
// Written (print_number): a blank, or "-" for a negative number, then the digits, then one blank.
// Whole numbers below 10^15 in magnitude are written exactly ("7" gives " 7 "). Other numbers
// are written with the fewest significant digits (at most 9) that read back as the same
// single-precision value: as a plain decimal when that needs no more than 5 leading zeros
// after the point and fewer than 16 digits before it ("0.5", "-0.0001", "12.25"), else as a
// mantissa and a signed two-or-more-digit exponent ("1.5E-07", "1E+16"). The values that are
// not finite, which no typed number gives, are written " inf ", "-inf " and " nan ".
//
// Read (input_number): leading blanks are skipped. "&H", "&B", "&O" and a bare "&" start a whole
// number in base 16, 2 or 8, taken as a signed 16-bit value (&HFFFF is -1). Otherwise: an
// optional sign, digits with an optional decimal point, an optional exponent of "E" or "D" in
// either case, an optional sign and digits; any other character ends the number. No digit, more
// than 18 digits before the exponent, or an exponent letter without a digit give 0. The value
// is rounded once to single precision.
#pragma once

#include <string>
#include <string_view>

namespace sixteen {

std::string format_number(float value);

struct NumberReading {
  // too_large: beyond the range of a single-precision number, or a based number of more than
  // 16 bits; value is then 0.
  bool too_large = false;
  float value = 0;
};

NumberReading read_number(std::string_view line);

}  // namespace sixteen
