// A frame as a 4:3 screen shows it, for the recordings of every build.
#include <array>
#include <cstring>

#include "gif.hpp"

namespace sixteen::gif {

std::vector<std::uint8_t> shown_4_3(std::span<const std::uint8_t> pixels, int width, int height) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(shown_width) * shown_height);
  shown_4_3_rows(pixels, width, height, out, 0, shown_height);
  return out;
}

void shown_4_3_rows(std::span<const std::uint8_t> pixels, int width, int height,
                    std::span<std::uint8_t> shown, int first_row, int last_row) {
  std::array<int, shown_width> columns;
  for (int x = 0; x < shown_width; ++x)
    columns[static_cast<std::size_t>(x)] = x * width / shown_width;
  for (int y = first_row; y < last_row; ++y) {
    const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y * height / shown_height) *
                                                  static_cast<std::size_t>(width);
    std::uint8_t* to = shown.data() + static_cast<std::size_t>(y) * shown_width;
    if (y > first_row && (y - 1) * height / shown_height == y * height / shown_height) {
      std::memcpy(to, to - shown_width, shown_width);  // a repeated row
    } else if (width == shown_width) {
      std::memcpy(to, row, shown_width);
    } else {
      for (std::size_t x = 0; x < columns.size(); ++x) to[x] = row[columns[x]];
    }
  }
}

}  // namespace sixteen::gif
