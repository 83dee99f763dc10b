// A frame as a 4:3 screen shows it, for the recordings of every build.
#include <cstring>

#include "gif.hpp"

namespace sixteen::gif {

std::vector<std::uint8_t> shown_4_3(std::span<const std::uint8_t> pixels, int width, int height) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(shown_width) * shown_height);
  std::vector<int> columns(shown_width);
  for (int x = 0; x < shown_width; ++x)
    columns[static_cast<std::size_t>(x)] = x * width / shown_width;
  for (int y = 0; y < shown_height; ++y) {
    const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y * height / shown_height) *
                                                  static_cast<std::size_t>(width);
    std::uint8_t* to = out.data() + static_cast<std::size_t>(y) * shown_width;
    if (y > 0 && (y - 1) * height / shown_height == y * height / shown_height) {
      std::memcpy(to, to - shown_width, shown_width);  // a repeated row
    } else if (width == shown_width) {
      std::memcpy(to, row, shown_width);
    } else {
      for (std::size_t x = 0; x < columns.size(); ++x) to[x] = row[columns[x]];
    }
  }
  return out;
}

}  // namespace sixteen::gif
