// Fuzz target: the number conversion of input_number on any line, and the numbers written back.
//
// Checked: the value is finite and 0 when too large; blanks before a line and a comma after it
// change nothing; a sign put before a decimal number gives the same number signed; what
// format_number writes reads back as the same single-precision value. The first four bytes are
// also taken as a float of any bit pattern for format_number alone.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "check.hpp"
#include "services/console/numbers.hpp"

namespace sixteen::fuzz {
namespace {

bool same(const NumberReading& a, const NumberReading& b) {
  return a.too_large == b.too_large && a.value == b.value &&
         std::signbit(a.value) == std::signbit(b.value);
}

std::string described(const NumberReading& r) {
  return r.too_large ? "too large" : "value " + std::to_string(r.value);
}

void expect_same(std::string_view line, const NumberReading& expected, std::string_view from,
                 std::string_view what) {
  const NumberReading reading = read_number(line);
  if (!same(reading, expected))
    fail(what, shown(line) + " gives " + described(reading) + ", " + std::string(from) + " gives " +
                   described(expected));
}

// The shape format_number promises: a blank or "-", then digits, maybe a point and an exponent
// of "E", a sign and two or more digits, then one blank.
void check_written(float value, const std::string& text) {
  const auto at = [&] { return "for " + std::to_string(value) + ": " + shown(text); };
  FUZZ_CHECK(text.size() >= 3 && text.size() <= 18, "format_number: length", at());
  FUZZ_CHECK(text.front() == (std::signbit(value) && value != 0 ? '-' : ' '), "format_number: sign",
             at());
  FUZZ_CHECK(text.back() == ' ', "format_number: blank after", at());
  const std::string_view body(text.data() + 1, text.size() - 2);
  const auto e = body.find('E');
  const std::string_view mantissa = body.substr(0, e);
  FUZZ_CHECK(!mantissa.empty() && mantissa.front() != '.' && mantissa.back() != '.' &&
                 mantissa.find_first_not_of("0123456789.") == std::string_view::npos &&
                 mantissa.find('.') == mantissa.rfind('.'),
             "format_number: digits", at());
  if (e != std::string_view::npos) {
    const std::string_view exponent = body.substr(e + 1);
    FUZZ_CHECK(exponent.size() >= 3 && (exponent[0] == '+' || exponent[0] == '-') &&
                   exponent.find_first_not_of("0123456789", 1) == std::string_view::npos,
               "format_number: exponent", at());
  }
  const float magnitude = std::fabs(value);
  if (magnitude < 1e15f && magnitude == std::floor(magnitude))
    FUZZ_CHECK(body.find_first_not_of("0123456789") == std::string_view::npos,
               "format_number: a whole number below 10^15 is written as its digits", at());
}

void check_round_trip(float value) {
  const std::string text = format_number(value);
  check_written(value, text);
  const NumberReading back = read_number(text);
  FUZZ_CHECK(
      !back.too_large && back.value == value, "format_number does not read back as the same value",
      std::to_string(value) + " is written " + shown(text) + ", read back " + described(back));
}

}  // namespace
}  // namespace sixteen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sixteen;
  using namespace sixteen::fuzz;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const NumberReading reading = read_number(line);
  FUZZ_CHECK(std::isfinite(reading.value), "read_number: the value is not finite", shown(line));
  FUZZ_CHECK(!reading.too_large || reading.value == 0, "read_number: too large but not 0",
             shown(line));

  expect_same(" " + std::string(line), reading, shown(line), "a blank before changes the value");
  expect_same(std::string(line) + ",", reading, shown(line), "a comma after changes the value");

  const auto first = line.find_first_not_of(' ');
  if (first != std::string_view::npos &&
      ((line[first] >= '0' && line[first] <= '9') || line[first] == '.')) {
    const std::string unsigned_number(line.substr(first));
    expect_same("+" + unsigned_number, reading, shown(line), "a plus sign changes the value");
    const NumberReading negated = read_number("-" + unsigned_number);
    FUZZ_CHECK(negated.too_large == reading.too_large && negated.value == -reading.value,
               "a minus sign does not negate the value",
               shown(line) + " gives " + described(reading) + ", with \"-\" " + described(negated));
  }

  if (!reading.too_large) check_round_trip(reading.value);

  if (size >= sizeof(float)) {
    float value;
    std::memcpy(&value, data, sizeof value);
    if (std::isfinite(value)) {
      check_round_trip(value);
    } else {
      const std::string text = format_number(value);
      const std::string_view expected = std::isnan(value) ? " nan " : value < 0 ? "-inf " : " inf ";
      FUZZ_CHECK(text == expected, "format_number: a value that is not finite", shown(text));
    }
  }
  return 0;
}
