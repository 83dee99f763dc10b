// What the machine asks of the window before any of SDL is loaded: whether a window is asked
// for, and SIXTEEN_SCALE checked.
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "scaling.hpp"
#include "window.hpp"

namespace sixteen::window {

namespace {

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool read_scaling(const char* value, Scaling& scaling, std::string& error) {
  const std::string_view text = value == nullptr ? "" : value;
  scaling = {};
  if (text.empty() || text == "whole") return true;
  if (text == "fill") {
    scaling.rule = Scaling::Rule::fill;
    return true;
  }
  int factor = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), factor);
  if (failed == std::errc() && end == text.data() + text.size() && factor >= 1 &&
      factor <= most_scale) {
    scaling = {Scaling::Rule::fixed, factor};
    return true;
  }
  error = "SIXTEEN_SCALE must be whole, fill or a whole number from 1 to " +
          std::to_string(most_scale) + ", not \"" + std::string(text) + "\"";
  return false;
}

bool window_asked_for() {
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

bool scale_known(const char* value, std::string& error) {
  Scaling scaling;
  return read_scaling(value, scaling, error);
}

bool check_scale(std::string& error) { return scale_known(std::getenv("SIXTEEN_SCALE"), error); }

}  // namespace sixteen::window
