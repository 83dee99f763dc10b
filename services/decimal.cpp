#include "decimal.hpp"

#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace sixteen {

namespace {

locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

float read_back(const ShortestDecimal& d) {
  std::string text = d.digits.substr(0, 1) + '.' + d.digits.substr(1);
  text += 'e' + std::to_string(d.exponent);
  return strtof_l(text.c_str(), nullptr, c_locale());
}

// `magnitude` rounded to `count` significant digits, read from printf's %.Ne (whose point may
// be any character the global locale likes; only its digits and exponent are taken).
ShortestDecimal rounded(float magnitude, int count) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*e", count - 1, static_cast<double>(magnitude));
  ShortestDecimal d;
  const char* c = buffer;
  for (; *c != 'e' && *c != 'E'; ++c)
    if (is_digit(*c)) d.digits += *c;
  d.exponent = std::atoi(c + 1);
  return d;
}

// The next decimal up from `d` with as many digits.
ShortestDecimal step_up(ShortestDecimal d) {
  std::size_t i = d.digits.size();
  while (i-- > 0) {
    if (d.digits[i] != '9') {
      ++d.digits[i];
      return d;
    }
    d.digits[i] = '0';
  }
  d.digits.insert(0, 1, '1');  // 9.99 -> 10.0: one more power of ten
  d.digits.pop_back();
  ++d.exponent;
  return d;
}

void drop_trailing_zeros(ShortestDecimal& d) {
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
}

// The `count` digits nearest to `magnitude` when they read back as it. Else, when they fall
// short, the next ones up if they do: just above a power of two the reading interval reaches
// only half as far down as up. (The next ones down from digits too high are farther away on the
// wider side, and never do.)
std::optional<ShortestDecimal> reading_back(float magnitude, int count) {
  ShortestDecimal d = rounded(magnitude, count);
  const float near = read_back(d);
  if (near == magnitude) return d;
  if (near < magnitude) {
    ShortestDecimal up = step_up(std::move(d));
    if (read_back(up) == magnitude) return up;
  }
  return std::nullopt;
}

std::string special(float value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  return std::signbit(value) ? "-inf" : "inf";
}

std::string exponent_text(int exponent) {
  std::string out = exponent < 0 ? "e-" : "e+";
  const int shown = std::abs(exponent);
  if (shown < 10) out += '0';
  return out + std::to_string(shown);
}

std::string scientific(const ShortestDecimal& d) {
  std::string out = d.digits.substr(0, 1);
  if (d.digits.size() > 1) out.append(".").append(d.digits, 1);
  return out + exponent_text(d.exponent);
}

}  // namespace

ShortestDecimal shortest_decimal(float magnitude) {
  // Below 2^24 every whole number is a float of its own: its digits are the shortest.
  if (magnitude < 16777216 && magnitude == std::floor(magnitude)) {
    ShortestDecimal d{std::to_string(static_cast<long>(magnitude)), 0};
    d.exponent = static_cast<int>(d.digits.size()) - 1;
    drop_trailing_zeros(d);
    return d;
  }
  // Whether some `count` digits read back only grows with `count` (they are count + 1 digits too),
  // so the fewest are found by halving; nine always do.
  ShortestDecimal best = *reading_back(magnitude, 9);
  int low = 1, high = 9;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (std::optional<ShortestDecimal> d = reading_back(magnitude, middle)) {
      best = std::move(*d);
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  drop_trailing_zeros(best);
  return best;
}

std::string shortest_text(float value) {
  if (!std::isfinite(value)) return special(value);
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) return sign + "0";
  const ShortestDecimal d = shortest_decimal(std::fabs(value));
  const std::string sci = scientific(d);
  std::string fixed;
  const auto count = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    fixed = "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  } else if (count <= d.exponent + 1) {
    // A whole number is written with its exact digits, not the shortest ones padded with zeros
    // (33747328, not 33747330); it has as many digits either way.
    fixed = d.digits + std::string(static_cast<std::size_t>(d.exponent + 1 - count), '0');
    if (count < d.exponent + 1) {
      char buffer[48];
      std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(std::fabs(value)));
      fixed = buffer;
    }
  } else {
    const auto whole = static_cast<std::size_t>(d.exponent + 1);
    fixed = d.digits.substr(0, whole) + '.' + d.digits.substr(whole);
  }
  return sign + (fixed.size() <= sci.size() ? fixed : sci);
}

std::string shortest_scientific(float value) {
  if (!std::isfinite(value)) return special(value);
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0) return sign + "0e+00";
  return sign + scientific(shortest_decimal(std::fabs(value)));
}

bool read_float(std::string_view text, float& value) {
  const bool negative = !text.empty() && text.front() == '-';
  std::size_t i = negative ? 1 : 0;
  const std::string_view rest = text.substr(i);
  auto named = [&](std::string_view name) {
    if (rest.size() != name.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
      if ((rest[k] | 0x20) != name[k]) return false;
    return true;
  };
  if (!(named("inf") || named("infinity") || named("nan"))) {
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
      const std::size_t first = i;
      while (i < text.size() && is_digit(text[i])) ++i;
      if (i == first) return false;
    }
    if (i != text.size()) return false;
  }
  if (named("nan")) {  // the sign by hand: not every strtof keeps it on a NaN
    value = std::copysign(std::numeric_limits<float>::quiet_NaN(), negative ? -1.0f : 1.0f);
    return true;
  }
  const std::string whole(text);
  const float read = strtof_l(whole.c_str(), nullptr, c_locale());
  if (std::isinf(read) && !named("inf") && !named("infinity")) return false;  // out of range
  value = read;
  return true;
}

}  // namespace sixteen
