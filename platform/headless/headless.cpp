#include "headless.hpp"

namespace sixteen::headless {

KeyScript parse_key_script(std::string_view script) {
  static constexpr struct {
    std::string_view name;
    KeyKind kind;
  } named[] = {{"{enter}", KeyKind::enter},
               {"{esc}", KeyKind::escape},
               {"{backspace}", KeyKind::backspace},
               {"{left}", KeyKind::left}};
  KeyScript result;
  const auto cannot_type = [&](unsigned char c) {
    result.error = "--keys: character code " + std::to_string(c) +
                   " cannot be typed; use {enter}, {esc}, {backspace} or {left}";
    return result;
  };
  for (std::size_t i = 0; i < script.size();) {
    const auto c = static_cast<unsigned char>(script[i]);
    if (c != '{') {
      if (c < 32 || c > 126) return cannot_type(c);
      result.keys.push_back({KeyKind::character, c});
      ++i;
      continue;
    }
    if (script.substr(i, 2) == "{{") {
      result.keys.push_back({KeyKind::character, '{'});
      i += 2;
      continue;
    }
    bool known = false;
    for (const auto& [name, kind] : named) {
      if (script.substr(i, name.size()) == name) {
        result.keys.push_back({kind, 0});
        i += name.size();
        known = true;
        break;
      }
    }
    if (!known) {
      const auto close = script.find('}', i);
      const std::string_view name =
          script.substr(i, close == std::string_view::npos ? close : close - i + 1);
      // The message shows the name; a control byte in it would act on the terminal instead.
      for (const unsigned char b : name)
        if (b < 32 || b == 127) return cannot_type(b);
      result.error = "--keys: unknown key " + std::string(name) +
                     " (known: {enter} {esc} {backspace} {left} {{)";
      return result;
    }
  }
  return result;
}

}  // namespace sixteen::headless
