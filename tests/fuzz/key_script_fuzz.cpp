// Fuzz target: the --keys notation of the headless tool.
//
// Every key has one spelling but for the case of its name, so a script that is read gives keys
// that write back as the same script with its names in lower case, and each key is one the
// keyboard can deliver. A script that is not read gives a
// one-line message starting "--keys: ", with no control byte in it for a terminal to act on.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "platform/memory/memory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sixteen;
  using namespace sixteen::fuzz;
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const memory::KeyScript result = memory::parse_key_script(script);
  if (!result.error.empty()) {
    FUZZ_CHECK(result.error.rfind("--keys: ", 0) == 0,
               "the message does not start with \"--keys: \"", shown(result.error));
    for (const char byte : result.error) {
      const auto c = static_cast<unsigned char>(byte);
      FUZZ_CHECK(c >= 32 && c != 127, "the message has a control byte",
                 shown(result.error) + " for " + shown(script));
    }
    return 0;
  }
  std::string written;
  for (const Key& key : result.keys) {
    switch (key.kind) {
      case KeyKind::character:
        FUZZ_CHECK(key.code >= 32 && key.code <= 126, "a character outside 32-126",
                   std::to_string(key.code));
        written += key.code == '{' ? "{{" : std::string(1, static_cast<char>(key.code));
        break;
      case KeyKind::enter: written += "{enter}"; break;
      case KeyKind::escape: written += "{esc}"; break;
      case KeyKind::backspace: written += "{backspace}"; break;
      case KeyKind::left: written += "{left}"; break;
      default: fail("a key the notation has no name for", shown(script));
    }
  }
  // A script that was read has a known name after every "{" that is not "{{".
  std::string lowered(script);
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    if (lowered[i] != '{') continue;
    if (i + 1 < lowered.size() && lowered[i + 1] == '{') {
      ++i;
      continue;
    }
    for (; i < lowered.size() && lowered[i] != '}'; ++i)
      if (lowered[i] >= 'A' && lowered[i] <= 'Z') lowered[i] = static_cast<char>(lowered[i] + 32);
  }
  FUZZ_CHECK(written == lowered, "the keys do not write back as the script",
             shown(script) + " gives " + shown(written));
  return 0;
}
