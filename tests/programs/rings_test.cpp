// rings: the trace of its 10,000 passes, the ranges of its random values, the last ring on the
// picture, and the seed taken from the start tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "programs/programs.hpp"
#include "services/decimal.hpp"
#include "tests/harness.hpp"

namespace sixteen {
namespace {

using sixteen::testing::Harness;

// The value after " = " in a trace line, in the extended precision the program computes in: a
// product such as 182.99999 must not round up to 183 before its whole part is taken.
long double result_of(const std::string& line) {
  const std::size_t at = line.rfind(" = ");
  float value = NAN;
  read_float(std::string_view(line).substr(at + 3), value);
  return value;
}

std::string circle(long double x, long double y, long double r, long double colour) {
  auto text = [](long double v) { return format_real(v); };
  return "0 draw_circle " + text(x) + ' ' + text(y) + ' ' + text(r) + ' ' + text(colour);
}

TEST(Rings, TraceOfTheWholeRun) {
  Harness h("{enter}");
  EXPECT_EQ(h.run(programs::rings), 0);
  EXPECT_EQ(h.errors.str(), "");
  const std::vector<std::string>& lines = h.trace.lines;
  ASSERT_EQ(lines.size(), 3u + 10000u * 7u + 2u);
  EXPECT_EQ(lines[0], "0 set_screen_mode 9");
  EXPECT_EQ(lines[1], "0 clock_seconds = 0");
  EXPECT_EQ(lines[2], "0 seed_random 0");

  long double low[4] = {1e9, 1e9, 1e9, 1e9}, high[4] = {-1e9, -1e9, -1e9, -1e9};
  const long double ranges[4] = {638, 350, 15, 25};  // centre_x, centre_y, ring_colour, radius
  for (std::size_t pass = 0; pass < 10000; ++pass) {
    const std::size_t first = 3 + pass * 7;
    long double value[4];
    for (std::size_t k = 0; k < 4; ++k) {
      const std::string& line = lines[first + k];
      ASSERT_EQ(line.rfind("0 random_unit = ", 0), 0u) << "pass " << pass << ": " << line;
      value[k] = std::floor(result_of(line) * ranges[k]) + 1;
      low[k] = std::min(low[k], value[k]);
      high[k] = std::max(high[k], value[k]);
    }
    // Inside out, one colour, one centre.
    for (std::size_t k = 0; k < 3; ++k)
      ASSERT_EQ(lines[first + 4 + k], circle(value[0], value[1], value[3] + k, value[2]))
          << "pass " << pass;
  }
  // Over 10,000 passes every range is met at both ends and never left: no black ring, no
  // centre on column 0 or 639, centres on row 350 below the screen.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(low[k], 1) << k;
    EXPECT_EQ(high[k], ranges[k]) << k;
  }
  EXPECT_EQ(lines[lines.size() - 2], "0 input_number \"exit\" = 0");
  EXPECT_EQ(lines.back(), "0 end_program");
  EXPECT_TRUE(h.trace.ended);
  EXPECT_EQ(h.trace.last_mode, 9);
  EXPECT_EQ(h.trace.last_text.at(0).rfind("exit?", 0), 0u);
  EXPECT_EQ(h.session.screen().mode().mode, 0);
}

TEST(Rings, LastRingLiesOverThePicture) {
  Harness h("{enter}", 4321);
  ASSERT_EQ(h.run(programs::rings), 0);
  const std::vector<std::string>& lines = h.trace.lines;
  const std::size_t last = lines.size() - 2 - 7;
  const int x = static_cast<int>(std::floor(result_of(lines[last]) * 638)) + 1;
  const int y = static_cast<int>(std::floor(result_of(lines[last + 1]) * 350)) + 1;
  const int colour = static_cast<int>(std::floor(result_of(lines[last + 2]) * 15)) + 1;
  const int radius = static_cast<int>(std::floor(result_of(lines[last + 3]) * 25)) + 1;
  auto at = [&](int px, int py) {
    return (px < 0 || px > 639 || py < 14 || py > 349)
               ? -1
               : h.trace.last_image[static_cast<std::size_t>(py * 640 + px)];
  };
  // The x radius of mode 9 is the radius itself: the three circles meet row y side by side.
  int seen = 0;
  for (int k = 0; k < 3; ++k)
    for (int px : {x - radius - k, x + radius + k})
      if (at(px, y) != -1) {
        EXPECT_EQ(at(px, y), colour) << px << "," << y;
        ++seen;
      }
  EXPECT_GT(seen, 0) << "the last ring lies off the screen; choose another start tick";
  for (std::uint8_t pixel : h.trace.last_image) ASSERT_LT(pixel, 16);
}

TEST(Rings, SeedComesFromTheStartTick) {
  Harness first("{enter}", 1000), again("{enter}", 1000), next("{enter}", 1001);
  ASSERT_EQ(first.run(programs::rings), 0);
  ASSERT_EQ(again.run(programs::rings), 0);
  ASSERT_EQ(next.run(programs::rings), 0);
  const std::string seconds = format_real(1000 * 0.05492549321979919L);
  EXPECT_EQ(first.trace.lines[1], "1000 clock_seconds = " + seconds);
  EXPECT_EQ(first.trace.lines[2], "1000 seed_random " + seconds);
  EXPECT_EQ(first.trace.lines, again.trace.lines);
  EXPECT_EQ(first.trace.last_image, again.trace.last_image);
  EXPECT_NE(first.trace.lines[2], next.trace.lines[2]);
  EXPECT_NE(first.trace.last_image, next.trace.last_image);
}

TEST(Rings, NeighbouringTicksGiveDifferentSeeds) {
  // Late in the day too, where the seconds are largest and single precision coarsest.
  for (std::uint32_t tick : {0u, 1u, 786520u, 1573039u}) {
    SCOPED_TRACE(tick);
    Harness here("{enter}", tick), later("{enter}", tick + 1);
    ASSERT_EQ(here.run(programs::rings), 0);
    ASSERT_EQ(later.run(programs::rings), 0);
    EXPECT_NE(here.trace.lines[2], later.trace.lines[2]);
    EXPECT_NE(here.trace.lines[3], later.trace.lines[3]);  // the first random_unit
  }
}

}  // namespace
}  // namespace sixteen
