// decimals: the decimal texts of a spread of floats (every exponent's first and last bit patterns
// and an even spread over the rest) as the trace writes them, in scientific form, as print_number
// writes them, and read back. Built natively and for WebAssembly, so that the two C libraries'
// printf and strtof are seen to give the same texts (compare_tool.py).
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "services/console/numbers.hpp"
#include "services/decimal.hpp"

namespace {

void write(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  const std::string text = sixteen::shortest_text(value);
  float back = 0;
  std::uint32_t back_bits = 0;
  if (sixteen::read_float(text, back)) std::memcpy(&back_bits, &back, sizeof back_bits);
  std::printf("%08" PRIx32 " %s %s [%s] %08" PRIx32 "\n", bits, text.c_str(),
              sixteen::shortest_scientific(value).c_str(), sixteen::format_number(value).c_str(),
              back_bits);
}

}  // namespace

int main() {
  for (std::uint32_t exponent = 0; exponent <= 0x1FF; ++exponent)  // with the sign
    for (std::uint32_t m = 0; m < 8; ++m) {
      write(exponent << 23 | m);
      write(exponent << 23 | (0x7FFFFF - m));
    }
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFF; bits += 40009)
    write(static_cast<std::uint32_t>(bits));
  return 0;
}
