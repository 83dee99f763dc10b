#include "memory.hpp"

namespace sixteen::memory {

namespace {

// Key names are read in any case, as people write them: {Enter}, {ESC}.
bool names_key(std::string_view written, std::string_view name) {
  if (written.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = written[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i]) return false;
  }
  return true;
}

}  // namespace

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
      if (names_key(script.substr(i), name)) {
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
      for (const char in_name : name)
        if (const auto b = static_cast<unsigned char>(in_name); b < 32 || b == 127)
          return cannot_type(b);
      result.error = "--keys: unknown key " + std::string(name) +
                     " (known, in any case: {enter} {esc} {backspace} {left}; {{ types a {)";
      return result;
    }
  }
  return result;
}

}  // namespace sixteen::memory
