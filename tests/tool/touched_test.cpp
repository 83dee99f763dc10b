// The part of the screen a recording looks at: every pixel a drawing call changes lies inside
// the area the screen reports, in every mode and for every kind of call, on the screen or off.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "services/graphics/screen.hpp"

namespace sixteen {
namespace {

// Compares the picture before and after one call: each pixel that differs must lie inside the area
// the screen has gathered since it was last taken. The mode must not change between the two
// images, since they are compared index by index. An area larger than the change passes; only a
// change outside it fails.
void expect_changes_inside(const Screen& screen, const std::vector<std::uint8_t>& before,
                           const char* what) {
  const Screen::Area area = screen.take_touched();
  const std::vector<std::uint8_t> after = screen.image();
  const int width = screen.mode().width;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    // The image holds one byte a pixel, row after row: at width 640, index 645 is x 5, y 1. The
    // area's right and bottom edges are exclusive.
    const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
    ASSERT_TRUE(x >= area.left && x < area.right && y >= area.top && y < area.bottom)
        << what << " changed " << x << "," << y << " outside " << area.left << "," << area.top
        << " to " << area.right << "," << area.bottom;
  }
  EXPECT_TRUE(screen.take_touched().empty()) << "taking it starts the count again";
}

TEST(TouchedArea, HoldsEveryChangedPixel) {
  // A fixed seed, so that a failing step comes again when the same build is rerun.
  std::mt19937 random(16);
  const auto any = [&](long long low, long long high) {
    return std::uniform_int_distribution<long long>(low, high)(random);
  };
  for (const int mode : {0, 7, 9, 12}) {
    SCOPED_TRACE(mode);
    Screen screen;
    screen.set_mode(*find_mode(mode));
    const long long w = screen.mode().width, h = screen.mode().height;
    const int rows = screen.mode().rows, columns = screen.mode().columns;
    (void)screen.take_touched();
    for (int step = 0; step < 400; ++step) {
      const std::vector<std::uint8_t> before = screen.image();
      const auto colour = static_cast<std::uint8_t>(any(0, 15));
      const char* what = "";
      // Mode 0 draws only 0 or 1, so it gets characters and scrolls alone; the other modes get all
      // eight cases.
      switch (any(0, mode == 0 ? 1 : 7)) {
        case 0:
          what = "put_char";
          screen.put_char(static_cast<int>(any(1, rows)), static_cast<int>(any(1, columns)),
                          static_cast<std::uint8_t>(any(33, 255)));
          break;
        case 1:
          what = "scroll_up";
          // Scrolls about once in 21 draws; otherwise nothing is called and the images must simply
          // be equal.
          if (any(0, 20) == 0) screen.scroll_up(static_cast<int>(any(1, rows / 2)), rows);
          break;
        case 2:
          what = "set_pixel";
          screen.set_pixel(any(-5, w + 5), any(-5, h + 5), colour);
          break;
        case 3:
          what = "draw_line";
          screen.draw_line(any(-w, 2 * w), any(-h, 2 * h), any(-w, 2 * w), any(-h, 2 * h), colour);
          break;
        case 4:
          what = "fill_box";
          // The corners are drawn independently, so they may come in reverse order as well as off
          // the screen.
          screen.fill_box(any(-20, w + 20), any(-20, h + 20), any(-20, w + 20), any(-20, h + 20),
                          colour);
          break;
        case 5:
          what = "draw_ellipse";
          screen.draw_ellipse(any(-w, 2 * w), any(-h, 2 * h), any(0, w), any(0, h), colour);
          break;
        case 6:
          what = "invert_cell";
          screen.invert_cell(static_cast<int>(any(1, rows)), static_cast<int>(any(1, columns)));
          break;
        default:
          what = "clear";
          if (any(0, 50) == 0) screen.clear();
          break;
      }
      expect_changes_inside(screen, before, what);
      // A failed ASSERT_TRUE returns only from the helper, so the test itself has to stop here.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(TouchedArea, ANewModeIsTouchedWhole) {
  Screen screen;
  (void)screen.take_touched();
  screen.set_mode(*find_mode(9));
  const Screen::Area area = screen.take_touched();
  // Exclusive edges: 640 and 350 take in the last column, 639, and the last row, 349.
  EXPECT_EQ((std::vector<int>{area.left, area.top, area.right, area.bottom}),
            (std::vector<int>{0, 0, 640, 350}));
}

}  // namespace
}  // namespace sixteen
