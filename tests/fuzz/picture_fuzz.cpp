// Fuzz target of the terminal picture's pure part: the layout on any terminal size and cell
// size, and the reduction of any frame to any number of points.
//
// Input: two bytes each of columns, rows, pixels across and down, frame width and height and
// points across and down, then the frame's pixels (repeated to fill it). Checked: the layout
// stays on the terminal with its text line under it; the pixel image stays within its largest
// size at whole pixels a cell; each point is the commonest lit colour of the pixels its span
// covers (black when none is lit); a part reduced alone is the whole's part.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "check.hpp"
#include "layout_check.hpp"
#include "platform/terminal/picture_model.hpp"
#include "services/graphics/screen.hpp"

using namespace sixteen::terminal;
using sixteen::fuzz::check_picture_layout;

namespace {

int take(const std::uint8_t*& data, std::size_t& size, int most) {
  int v = 0;
  for (int i = 0; i < 2; ++i) {
    v <<= 8;
    if (size > 0) {  // past the end, zeros
      v |= *data++;
      --size;
    }
  }
  return v % (most + 1);
}

void check_layout(int columns, int rows, int x_pixels, int y_pixels) {
  const Layout l = fit_layout(columns, rows, x_pixels, y_pixels);
  const std::string at = std::to_string(columns) + "x" + std::to_string(rows) + " cells, " +
                         std::to_string(x_pixels) + "x" + std::to_string(y_pixels) + " pixels";
  FUZZ_CHECK(l.columns > 0 && l.rows > 0, "a terminal size", at);
  check_picture_layout(l, at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int columns = take(data, size, 1000), rows = take(data, size, 1000);
  const int x_pixels = take(data, size, 65535), y_pixels = take(data, size, 65535);
  check_layout(columns, rows, x_pixels, y_pixels);

  // Small frames and reductions, both ways: the checks look at every pixel of every point, and
  // the steps' arithmetic is the same at any size.
  const int frame_width = take(data, size, 95) + 1, frame_height = take(data, size, 71) + 1;
  const int width = take(data, size, 199) + 1, height = take(data, size, 149) + 1;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(frame_width * frame_height), 0);
  for (std::size_t i = 0; size > 0 && i < pixels.size(); ++i) pixels[i] = data[i % size];
  const Frame frame{pixels.data(), frame_width, frame_height};

  std::vector<std::uint8_t> whole(static_cast<std::size_t>(width * height * 3));
  reduce(frame, width, height, 0, 0, width, height, 3, whole.data(), width * 3);
  const std::string at = std::to_string(frame_width) + "x" + std::to_string(frame_height) + " to " +
                         std::to_string(width) + "x" + std::to_string(height);
  for (int y = 0; y < height; ++y) {
    const Span ys = frame_span(y, y + 1, frame_height, height);
    FUZZ_CHECK(ys.first >= 0 && ys.first < ys.end && ys.end <= frame_height, "a span down", at);
    for (int x = 0; x < width; ++x) {
      const Span xs = frame_span(x, x + 1, frame_width, width);
      FUZZ_CHECK(xs.first >= 0 && xs.first < xs.end && xs.end <= frame_width, "a span across", at);
      int counts[16] = {};
      for (int sy = ys.first; sy < ys.end; ++sy)
        for (int sx = xs.first; sx < xs.end; ++sx)
          ++counts[pixels[static_cast<std::size_t>(sy * frame_width + sx)] & 15];
      const std::uint8_t* rgb = whole.data() + static_cast<std::size_t>((y * width + x) * 3);
      const int colour =
          nearest_of_16(static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]));
      const int most = *std::max_element(counts + 1, counts + 16);
      FUZZ_CHECK(most == 0 ? colour == 0 : colour != 0 && counts[colour] == most,
                 "the commonest lit colour",
                 at + " at " + std::to_string(x) + "," + std::to_string(y));
    }
  }
  // A part: the points from a quarter to three quarters each way.
  const int left = width / 4, top = height / 4, right = std::max(left + 1, width * 3 / 4),
            bottom = std::max(top + 1, height * 3 / 4);
  std::vector<std::uint8_t> part(static_cast<std::size_t>((right - left) * (bottom - top) * 3));
  reduce(frame, width, height, left, top, right, bottom, 3, part.data(), (right - left) * 3);
  for (int y = top; y < bottom; ++y)
    FUZZ_CHECK(std::equal(part.begin() + static_cast<long>(y - top) * (right - left) * 3,
                          part.begin() + static_cast<long>(y - top + 1) * (right - left) * 3,
                          whole.begin() + (static_cast<long>(y) * width + left) * 3),
               "a part as the whole's", at);
  return 0;
}
