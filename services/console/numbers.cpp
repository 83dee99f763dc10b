#include "numbers.hpp"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "services/decimal.hpp"

namespace sixteen {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int digit_value(char c) {
  c = upper(c);
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

NumberReading read_based(std::string_view text) {
  int base = 8;
  if (!text.empty()) {
    switch (upper(text.front())) {
      case 'H': base = 16, text.remove_prefix(1); break;
      case 'B': base = 2, text.remove_prefix(1); break;
      case 'O': base = 8, text.remove_prefix(1); break;
      default: break;
    }
  }
  unsigned long value = 0;
  for (char c : text) {
    const int d = digit_value(c);
    if (d >= base) break;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);  // both from 0 to 16
    if (value > 0xFFFF) return {true, 0};
  }
  return {false, static_cast<float>(value >= 0x8000 ? static_cast<long>(value) - 0x10000
                                                    : static_cast<long>(value))};
}

}  // namespace

std::string format_number(float value) {
  if (std::isnan(value)) return " nan ";
  const char sign = value < 0 ? '-' : ' ';
  const float magnitude = std::fabs(value);
  if (magnitude < 1e15 && magnitude == std::floor(magnitude)) {  // 1e15 is exact in double
    // The common case, a program's counts and scores: made in place, one string built.
    char text[24] = {sign};  // the sign, up to 15 digits and the blank after
    char* end =
        std::to_chars(text + 1, text + sizeof text - 1, static_cast<long long>(magnitude)).ptr;
    *end++ = ' ';
    return std::string(text, end);
  }
  std::string out(1, sign);
  if (std::isinf(value)) return out + "inf ";
  // Shortest round-trip digits, as "d.ddde±x".
  auto [digits, exponent] = shortest_decimal(magnitude);
  if (exponent >= -6 && exponent < 15) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() < whole) digits.append(whole - digits.size(), '0');
      out += digits.substr(0, whole);
      if (digits.size() > whole) out.append(".").append(digits, whole);
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out += exponent < 0 ? "E-" : "E+";
    const int shown = std::abs(exponent);
    if (shown < 10) out += '0';
    out += std::to_string(shown);
  }
  out += ' ';
  return out;
}

NumberReading read_number(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i < line.size() && line[i] == '&') return read_based(line.substr(i + 1));

  std::string number;  // the number in the form strtof reads
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) number += line[i++];
  int digits = 0;
  bool point = false;
  for (; i < line.size(); ++i) {
    if (is_digit(line[i])) {
      ++digits;
    } else if (line[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += line[i];
  }
  if (digits == 0 || digits > 18) return {};
  if (i < line.size() && (upper(line[i]) == 'E' || upper(line[i]) == 'D')) {
    number += 'E';
    ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) number += line[i++];
    const std::size_t first = i;
    while (i < line.size() && is_digit(line[i])) number += line[i++];
    if (i == first) return {};
  }
  // Read in the C locale whatever the program's locale says about decimal points.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  const float value = strtof_l(number.c_str(), nullptr, c_locale);
  if (std::isinf(value)) return {true, 0};
  return {false, value};
}

}  // namespace sixteen
