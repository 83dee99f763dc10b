// stars: the trace of its 5,000 points with their unrounded values, and the star field pixel for
// pixel from the fixed start of the random sequence, the same on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "programs/programs.hpp"
#include "services/console/random.hpp"
#include "tests/harness.hpp"

namespace sixteen {
namespace {

using sixteen::testing::Harness;

constexpr int width = 320, height = 200, points = 5000;

struct Star {
  float unit[3];
  Real x, y, colour;
};

// The points of the sequence's fixed start, as the program stores them.
std::vector<Star> fixed_stars() {
  RandomSequence random;
  std::vector<Star> stars;
  for (int k = 0; k < points; ++k) {
    Star star{};
    for (float& unit : star.unit) unit = random.next_unit();
    star.x = 319 * static_cast<long double>(star.unit[0]);
    star.y = 199 * static_cast<long double>(star.unit[1]);
    star.colour = 15 * static_cast<long double>(star.unit[2]);
    stars.push_back(star);
  }
  return stars;
}

TEST(Stars, TraceOfTheWholeRun) {
  Harness h("{enter}");
  EXPECT_EQ(h.run(programs::stars), 0);
  EXPECT_EQ(h.errors.str(), "");
  const std::vector<std::string>& lines = h.trace.lines;
  ASSERT_EQ(lines.size(), 1u + points * 4u + 2u);
  EXPECT_EQ(lines[0], "0 set_screen_mode 7");
  const std::vector<Star> stars = fixed_stars();
  for (std::size_t k = 0; k < points; ++k) {
    const std::size_t first = 1 + k * 4;
    for (std::size_t u = 0; u < 3; ++u)
      ASSERT_EQ(lines[first + u], "0 random_unit = " + format_real(stars[k].unit[u])) << k;
    ASSERT_EQ(lines[first + 3], "0 set_pixel " + format_real(stars[k].x) + ' ' +
                                    format_real(stars[k].y) + ' ' + format_real(stars[k].colour))
        << k;
  }
  EXPECT_EQ(lines[lines.size() - 2], "0 input_number \"\" = 0");
  EXPECT_EQ(lines.back(), "0 end_program");
  EXPECT_EQ(h.clock.waited(), 0u);
}

TEST(Stars, FieldIsTheSameOnEveryRun) {
  // Each stored value rounded to the nearest whole number, a half to the even one.
  std::vector<std::uint8_t> expected(width * height, 0);
  bool last_column = false, last_row = false, white = false;
  for (const Star& star : fixed_stars()) {
    const auto x = static_cast<int>(std::nearbyint(static_cast<long double>(star.x)));
    const auto y = static_cast<int>(std::nearbyint(static_cast<long double>(star.y)));
    const auto colour = static_cast<int>(std::nearbyint(static_cast<long double>(star.colour)));
    ASSERT_TRUE(x >= 0 && x < width && y >= 0 && y < height && colour >= 0 && colour <= 15);
    expected[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(colour);
    last_column |= x == 319;
    last_row |= y == 199;
    white |= colour == 15;
  }
  // The last column and row are reached, and colour 15.
  EXPECT_TRUE(last_column && last_row && white);

  std::vector<std::uint8_t> first_field;
  for (std::uint32_t start_tick : {0u, 1000u, 1573039u}) {
    SCOPED_TRACE(start_tick);
    Harness h("{enter}", start_tick);
    ASSERT_EQ(h.run(programs::stars), 0);
    const std::vector<std::uint8_t>& field = h.trace.last_image;
    ASSERT_EQ(field.size(), expected.size());
    // All but the cells of "? " at the top left.
    for (int y = 0; y < height; ++y)
      for (int x = y < 8 ? 2 * 8 : 0; x < width; ++x)
        ASSERT_EQ(field[static_cast<std::size_t>(y * width + x)],
                  expected[static_cast<std::size_t>(y * width + x)])
            << x << "," << y;
    EXPECT_EQ(h.trace.last_text.at(0), "?");
    if (first_field.empty()) first_field = field;
    EXPECT_EQ(field, first_field);
  }
}

}  // namespace
}  // namespace sixteen
