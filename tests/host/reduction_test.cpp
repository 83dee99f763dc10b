// A frame shown at another size: a lit pixel never lost where it is made smaller, the most
// frequent colour of an area that is not the background, ties to the higher index, and each
// target pixel the frame's under its centre where it is made larger.
#include "platform/host/reduction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace sixteen::host {
namespace {

using Frame = std::vector<std::uint8_t>;

Frame reduced(const Frame& frame, int width, int height, int target_width, int target_height) {
  Frame target(static_cast<std::size_t>(target_width * target_height), 99);
  reduce(frame, width, height, target, target_width, target_height);
  return target;
}

TEST(Reduction, Cases) {
  struct Case {
    const char* what;
    int width, height;
    Frame frame;
    int target_width, target_height;
    Frame want;
  };
  const Case cases[] = {
      {"a lone lit pixel kept", 4, 1, {0, 5, 0, 0}, 2, 1, {5, 0}},
      {"background only stays", 2, 2, {0, 0, 0, 0}, 1, 1, {0}},
      {"one lit pixel outweighs the background", 2, 2, {0, 0, 0, 4}, 1, 1, {4}},
      {"the most frequent colour", 3, 1, {2, 2, 7}, 1, 1, {2}},
      {"a tie to the higher index", 2, 1, {2, 7}, 1, 1, {7}},
      {"a tie to the higher index, either order", 2, 1, {7, 2}, 1, 1, {7}},
      {"1-px lines in both directions",
       4,
       4,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 15, 15, 15},
       2,
       2,
       {0, 0, 15, 15}},
      // Centres at 0.3, 0.9, 1.5, 2.1 and 2.7 of the target's pixels.
      {"an uneven ratio shares every pixel out", 5, 1, {0, 9, 0, 0, 3}, 3, 1, {9, 0, 3}},
      {"the same size is the frame", 3, 2, {1, 0, 2, 3, 0, 4}, 3, 2, {1, 0, 2, 3, 0, 4}},
      {"larger: the pixel under each centre", 2, 1, {1, 2}, 5, 1, {1, 1, 2, 2, 2}},
      // Mode 9 in a small window: fewer columns, more rows.
      {"narrower and taller", 4, 2, {0, 6, 0, 0, 0, 0, 0, 8}, 2, 3, {6, 0, 0, 8, 0, 8}},
      {"only the low nibble is a colour", 2, 1, {0x10, 0x23}, 1, 1, {3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reduced(c.frame, c.width, c.height, c.target_width, c.target_height), c.want)
        << c.what;
}

TEST(Reduction, SizesThatDoNotFitLeaveTheTargetAlone) {
  const Frame frame(6, 1);
  EXPECT_EQ(reduced(frame, 3, 3, 2, 2), Frame(4, 99));  // the frame holds 6 of 9 pixels
  Frame small(3, 99);
  reduce(frame, 3, 2, small, 2, 2);
  EXPECT_EQ(small, Frame(3, 99));
  EXPECT_EQ(reduced(frame, 0, 2, 1, 1), Frame(1, 99));
}

// Sparse 1-px dots and lines, as a picture of thin white strokes is, at the sizes a small window
// and a small page show mode 12 and mode 9 in.
TEST(Reduction, EveryLitPixelHasALitPixelAtItsPlace) {
  struct Size {
    int width, height, target_width, target_height;
  };
  std::mt19937 random(21);
  for (const Size& s : {Size{640, 480, 388, 291}, Size{640, 480, 500, 375},
                        Size{640, 350, 500, 375}, Size{320, 200, 300, 225}, Size{640, 480, 7, 5}}) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " in " << s.target_width << "x"
                                    << s.target_height);
    Frame frame(static_cast<std::size_t>(s.width * s.height), 0);
    for (int i = 0; i < 400; ++i)
      frame[random() % frame.size()] = static_cast<std::uint8_t>(1 + random() % 15);
    for (int x = 0; x < s.width; ++x)
      frame[static_cast<std::size_t>(s.height / 2 * s.width + x)] = 15;
    for (int y = 0; y < s.height; ++y)
      frame[static_cast<std::size_t>(y * s.width + s.width - 1)] = 15;
    const Frame target = reduced(frame, s.width, s.height, s.target_width, s.target_height);
    int lost = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        if (frame[static_cast<std::size_t>(y * s.width + x)] == 0) continue;
        // The target pixel under the frame pixel's centre.
        const auto tx = static_cast<int>((2LL * x + 1) * s.target_width / (2LL * s.width));
        const auto ty = static_cast<int>((2LL * y + 1) * s.target_height / (2LL * s.height));
        if (target[static_cast<std::size_t>(ty * s.target_width + tx)] == 0) ++lost;
      }
    EXPECT_EQ(lost, 0);
  }
}

// What a part of the frame changed, reduced on its own into the last target, leaves the target
// as the whole new frame reduced; nothing outside the rectangle returned changes.
TEST(Reduction, APartReducedEqualsTheWholeFrameReduced) {
  constexpr int w = 64, h = 48;
  std::mt19937 random(7);
  Frame frame(w * h);
  for (auto& pixel : frame)
    pixel = static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 16 : 0);
  for (const auto& [tw, th] : {std::pair{40, 30}, std::pair{17, 60}, std::pair{64, 48}}) {
    Reduction reduction;
    reduction.fit(w, h, tw, th);
    Frame target = reduced(frame, w, h, tw, th);
    for (int round = 0; round < 200; ++round) {
      const Area part{static_cast<int>(random() % w), static_cast<int>(random() % h), 0, 0};
      const Area sized{
          part.x, part.y, 1 + static_cast<int>(random() % static_cast<unsigned>(w - part.x)),
          1 + static_cast<int>(random() % static_cast<unsigned>(std::min(4, h - part.y)))};
      for (int y = sized.y; y < sized.y + sized.h; ++y)
        for (int x = sized.x; x < sized.x + sized.w; ++x)
          frame[static_cast<std::size_t>(y * w + x)] =
              static_cast<std::uint8_t>(random() % 2 == 0 ? random() % 16 : 0);
      const Frame before = target;
      const Area done = reduction.reduce(frame.data(), sized, target.data());
      const Frame whole = reduced(frame, w, h, tw, th);
      ASSERT_EQ(target, whole) << tw << "x" << th << " round " << round;
      for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
          const bool inside =
              x >= done.x && x < done.x + done.w && y >= done.y && y < done.y + done.h;
          if (!inside) {
            const auto i = static_cast<std::size_t>(y * tw + x);
            ASSERT_EQ(target[i], before[i]) << x << "," << y;
          }
        }
    }
  }
}

}  // namespace
}  // namespace sixteen::host
