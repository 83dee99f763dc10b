// constants FILE...: writes the numbers that the page's bridge and the Python tests share with
// the C++, taken from it when the build runs: the tick rate, the ticks of a day, the key kinds
// the bridge sends, and the speaker's tone. A FILE ending in .js gets them as the script
// variable SIXTEEN_CONSTANTS, any other as JSON.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/tone.hpp"
#include "services/calendar.hpp"
#include "services/ports.hpp"

namespace {

using namespace sixteen;

// The shortest decimal text that reads back as `value`.
std::string number(double value) {
  char text[32];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

std::string kind(const char* name, KeyKind kind) {
  return std::string("\"") + name + "\": " + std::to_string(static_cast<int>(kind));
}

std::string json() {
  static_assert(static_cast<long double>(static_cast<double>(ticks_per_second)) ==
                ticks_per_second);  // written exactly
  return "{\n  \"ticksPerSecond\": " + number(static_cast<double>(ticks_per_second)) +
         ",\n  \"ticksPerDay\": " + std::to_string(ticks_per_day) + ",\n  \"keyKinds\": {" +
         kind("character", KeyKind::character) + ", " + kind("backspace", KeyKind::backspace) +
         ", " + kind("left", KeyKind::left) + ", " + kind("escape", KeyKind::escape) + ", " +
         kind("enter", KeyKind::enter) + ", " + kind("other", KeyKind::other) +
         "},\n  \"tone\": {\"sampleRate\": " + std::to_string(host::tone_sample_rate) +
         ", \"fadeSeconds\": " + number(host::tone_fade_seconds) +
         ", \"level\": " + number(host::tone_level) + "}\n}";
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view path = argv[i];
    const bool script = path.size() > 3 && path.substr(path.size() - 3) == ".js";
    const std::string text =
        script ? "// Made from the C++ when the site is built.\nvar SIXTEEN_CONSTANTS = " + json() +
                     ";\n"
               : json() + "\n";
    std::FILE* file = std::fopen(argv[i], "w");
    bool written = file != nullptr && std::fputs(text.c_str(), file) >= 0;
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) {
      std::fprintf(stderr, "constants: cannot write %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
