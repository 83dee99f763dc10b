// Where the window puts the picture, and the whole-number scaling of its pixels: every frame pixel
// a block k wide, every frame row shown, no row more than one window row taller than another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/frame_parts.hpp"

namespace sixteen::window {
namespace {

TEST(Scaling, ReadsTheThreeFormsAndRefusesTheRest) {
  struct Case {
    const char* value;
    bool known;
    Scaling::Rule rule;
    int factor;
  } cases[] = {
      {nullptr, true, Scaling::Rule::whole, 0},
      {"", true, Scaling::Rule::whole, 0},
      {"whole", true, Scaling::Rule::whole, 0},
      {"fill", true, Scaling::Rule::fill, 0},
      {"1", true, Scaling::Rule::fixed, 1},
      {"9", true, Scaling::Rule::fixed, 9},
      {"0", false, {}, 0},
      {"10", false, {}, 0},
      {"25", false, {}, 0},
      {"-2", false, {}, 0},
      {"+2", false, {}, 0},
      {"2.5", false, {}, 0},
      {"2x", false, {}, 0},
      {" 2", false, {}, 0},
      {"Whole", false, {}, 0},
      {"99999999999", false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    Scaling scaling{Scaling::Rule::fill, 7};
    std::string error;
    ASSERT_EQ(read_scaling(c.value, scaling, error), c.known);
    if (c.known) {
      EXPECT_EQ(scaling.rule, c.rule);
      EXPECT_EQ(scaling.factor, c.factor);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error, "SIXTEEN_SCALE must be whole, fill or a whole number from 1 to 9, not \"" +
                           std::string(c.value) + "\"");
    }
  }
}

TEST(Scaling, PictureArea) {
  const Scaling whole{}, fill{Scaling::Rule::fill, 0};
  const auto fixed = [](int n) { return Scaling{Scaling::Rule::fixed, n}; };
  struct Case {
    const char* name;
    Scaling scaling;
    int frame_width, width, height;
    SDL_Rect area;
  } cases[] = {
      {"full screen 1920x1080", whole, 640, 1920, 1080, {320, 60, 1280, 960}},
      {"full screen 1366x768", whole, 640, 1366, 768, {363, 144, 640, 480}},
      {"mode 7 at 1366x768: three times its pixels", whole, 320, 1366, 768, {203, 24, 960, 720}},
      {"mode 7 at 1920x1080", whole, 320, 1920, 1080, {320, 60, 1280, 960}},
      {"1000x500", whole, 640, 1000, 500, {180, 10, 640, 480}},
      {"exactly twice", whole, 640, 1280, 960, {0, 0, 1280, 960}},
      {"one pixel short of twice", whole, 640, 1280, 959, {320, 239, 640, 480}},
      {"below 640x480 is filled", whole, 640, 600, 480, {0, 15, 600, 450}},
      {"fill at 1000x500", fill, 640, 1000, 500, {166, 0, 667, 500}},
      {"fill at 1920x1080", fill, 640, 1920, 1080, {240, 0, 1440, 1080}},
      {"fixed 1 in a large window", fixed(1), 640, 1920, 1080, {640, 300, 640, 480}},
      {"fixed 1, mode 7: its pixels 2 wide", fixed(1), 320, 1920, 1080, {640, 300, 640, 480}},
      {"fixed 3 where 2 fits", fixed(3), 640, 1920, 1080, {320, 60, 1280, 960}},
      {"fixed 2 below 640x480", fixed(2), 640, 320, 240, {0, 0, 320, 240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SDL_Rect area = picture_area(c.scaling, c.frame_width, c.width, c.height);
    EXPECT_TRUE(SDL_RectEquals(&area, &c.area))
        << area.x << "," << area.y << " " << area.w << "x" << area.h;
  }
}

// Each frame pixel a block of k columns, each frame row a run of the whole part of its height
// or one more rows, for the modes at the whole factors a window from 640x480 up can have.
TEST(Scaling, WholeBlocksAndEvenRows) {
  struct Mode {
    int width, height;
  } modes[] = {{320, 200}, {640, 350}, {640, 480}};
  const Uint32 palette[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (const Mode& mode : modes)
    for (int k = 1; k <= 6; ++k) {
      const int width = mode.width * k, height = width * 3 / 4;
      if (width < 640) continue;
      SCOPED_TRACE(testing::Message() << mode.width << "x" << mode.height << " at " << k);
      // Neighbours differ across and down: a lost or merged column or row shows as a run too long.
      std::vector<std::uint8_t> frame(static_cast<std::size_t>(mode.width * mode.height));
      for (int y = 0; y < mode.height; ++y)
        for (int x = 0; x < mode.width; ++x)
          frame[static_cast<std::size_t>(y * mode.width + x)] =
              static_cast<std::uint8_t>(1 + x % 2 + 2 * (y % 2));
      const SDL_Rect area = picture_area({}, mode.width, width, height);
      ASSERT_EQ(area.w, width);
      ASSERT_EQ(area.h, height);
      std::vector<Uint32> out(static_cast<std::size_t>(width * height));
      Scaler scaler;
      scaler.fit(mode.width, mode.height, area);
      scaler.paint(frame.data(), {0, 0, mode.width, mode.height}, palette, out.data(), width * 4);
      const auto at = [&](int x, int y) { return out[static_cast<std::size_t>(y * width + x)]; };
      for (int x = 0; x < width; ++x) ASSERT_EQ(at(x, 0), 1u + static_cast<Uint32>(x / k % 2));
      std::vector<int> runs{1};
      for (int y = 1; y < height; ++y) {
        if (at(0, y) == at(0, y - 1)) {
          ++runs.back();
        } else {
          runs.push_back(1);
        }
      }
      ASSERT_EQ(runs.size(), static_cast<std::size_t>(mode.height));
      const int shortest = height / mode.height;
      const auto [low, high] = std::minmax_element(runs.begin(), runs.end());
      EXPECT_EQ(*low, shortest);
      EXPECT_LE(*high, shortest + 1);
    }
}

}  // namespace
}  // namespace sixteen::window
