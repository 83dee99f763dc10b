// What the fuzz targets share: checks that stop the run with a message, under libFuzzer
// (which then keeps the input that failed) and in the corpus replay alike.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace sixteen::fuzz {

// The file being replayed, for the message; libFuzzer names the input itself.
inline const char* current_input = nullptr;

[[noreturn]] inline void fail(std::string_view what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty())
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  if (current_input != nullptr) std::fprintf(stderr, "  input: %s\n", current_input);
  std::abort();
}

}  // namespace sixteen::fuzz

// Fails with `what` unless `ok`; the detail, a string, is built only then.
#define FUZZ_CHECK(ok, what, ...) \
  ((ok) ? void() : ::sixteen::fuzz::fail(what __VA_OPT__(, ) __VA_ARGS__))

namespace sixteen::fuzz {

// The bytes as a C string literal would show them, for messages.
inline std::string shown(std::string_view bytes) {
  std::string out = "\"";
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c <= 126) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace sixteen::fuzz
