// SIXTEEN_SCALE's forms (frame_parts.hpp says how each shows the picture), read without SDL: the
// machine checks the setting at start, before the window's library is loaded.
#pragma once

#include <string>

namespace sixteen::window {

// How large the picture is shown, as SIXTEEN_SCALE says.
struct Scaling {
  enum class Rule : unsigned char { whole, fill, fixed };
  Rule rule = Rule::whole;
  int factor = 0;  // for fixed: the scale of the 640 by 480 area
};

// The largest fixed factor: the largest screens made, 7680 by 4320, hold the 640 by 480 area 9
// times (in full screen). The setting is read before any display is known, so a larger one is
// refused then; one larger than the desktop opens the window at the largest that fits.
constexpr int most_scale = 9;

// SIXTEEN_SCALE's value (null or empty for the default) as a Scaling; false, with the one line
// to say, when it is none of whole, fill and a whole number from 1 to most_scale.
bool read_scaling(const char* value, Scaling& scaling, std::string& error);

}  // namespace sixteen::window
