// rays: the trace of its 10,000 passes and 4,999 clearings, the ranges of its random values, the
// finished picture of the last 5,001 lines, and the seed taken from the start tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "programs/programs.hpp"
#include "services/decimal.hpp"
#include "tests/harness.hpp"

namespace sixteen {
namespace {

using sixteen::testing::Harness;
using sixteen::testing::ShotCollector;

constexpr int width = 640, height = 350;

// The value after " = " in a trace line, as the single-precision number it was.
long double result_of(const std::string& line) {
  const std::size_t at = line.rfind(" = ");
  float value = NAN;
  read_float(std::string_view(line).substr(at + 3), value);
  return value;
}

struct Ray {
  int end_x, end_y, colour;
};

// The lines of a run, from its trace, checking the calls of every pass on the way.
std::vector<Ray> rays_of(const std::vector<std::string>& lines) {
  std::vector<Ray> rays;
  const long double ranges[3] = {638, 350, 15};
  std::size_t at = 3;
  for (int pass = 1; pass <= 10000; ++pass) {
    int value[3];
    for (int k = 0; k < 3; ++k, ++at) {
      EXPECT_NE(lines.at(at).find(" random_unit = "), std::string::npos) << pass;
      value[k] = static_cast<int>(std::floor(result_of(lines.at(at)) * ranges[k])) + 1;
    }
    rays.push_back({value[0], value[1], value[2]});
    const std::string draw = " draw_line 1 1 " + std::to_string(value[0]) + ' ' +
                             std::to_string(value[1]) + ' ' + std::to_string(value[2]);
    EXPECT_EQ(lines.at(at).substr(lines.at(at).find(' ')), draw) << pass;
    ++at;
    if (pass < 5000) {
      EXPECT_EQ(lines.at(at).substr(lines.at(at).find(' ')), " clear_screen") << pass;
      ++at;
    }
    if (::testing::Test::HasFailure()) return rays;
  }
  EXPECT_EQ(at, lines.size() - 2);
  return rays;
}

TEST(Rays, TraceOfTheWholeRun) {
  Harness h("{enter}");
  EXPECT_EQ(h.run(programs::rays), 0);
  EXPECT_EQ(h.errors.str(), "");
  const std::vector<std::string>& lines = h.trace.lines;
  ASSERT_EQ(lines.size(), 3u + 4999u * 5u + 5001u * 4u + 2u);
  EXPECT_EQ(lines[0], "0 set_screen_mode 9");
  EXPECT_EQ(lines[1], "0 clock_seconds = 0");
  EXPECT_EQ(lines[2], "0 seed_random 0");
  const std::vector<Ray> rays = rays_of(lines);
  ASSERT_EQ(rays.size(), 10000u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "0 clear_screen"), 4999);
  // Every range is met at both ends and never left: no black line, no end on column 0 or 639,
  // ends on row 350 below the screen.
  auto range = [&](int Ray::*field) {
    const auto [low, high] = std::minmax_element(
        rays.begin(), rays.end(), [&](const Ray& a, const Ray& b) { return a.*field < b.*field; });
    return std::pair{(*low).*field, (*high).*field};
  };
  EXPECT_EQ(range(&Ray::end_x), std::pair(1, 638));
  EXPECT_EQ(range(&Ray::end_y), std::pair(1, 350));
  EXPECT_EQ(range(&Ray::colour), std::pair(1, 15));
  EXPECT_EQ(lines[lines.size() - 2], "0 input_number \"enter\" = 0");
  EXPECT_EQ(lines.back(), "0 end_program");
  EXPECT_EQ(h.clock.waited(), 0u);
}

TEST(Rays, PictureHoldsTheLast5001Lines) {
  Harness h("{enter}", 2024);
  ShotCollector shots;
  // The first random_unit of pass 5,000: the line of pass 4,999 is gone.
  const std::uint64_t pass_5000 = 3 + 4999 * 5 + 1;
  shots.shots[pass_5000];
  h.session.set_observer(&shots);
  ASSERT_EQ(h.run(programs::rays), 0);
  const std::vector<std::uint8_t>& before = shots.shots[pass_5000];
  EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](auto p) { return !p; }));

  const std::vector<Ray> rays = rays_of(shots.lines);
  ASSERT_EQ(rays.size(), 10000u);
  Harness replay;
  replay.session.set_screen_mode(9);
  for (std::size_t k = 4999; k < rays.size(); ++k)
    replay.session.draw_line(1, 1, rays[k].end_x, rays[k].end_y, rays[k].colour);
  const std::vector<std::uint8_t> expected = replay.session.screen().image();

  const std::vector<std::uint8_t>& picture = shots.last_image;
  ASSERT_EQ(picture.size(), expected.size());
  // All but the cells of "enter? " at the top left.
  for (int y = 0; y < height; ++y)
    for (int x = y < 14 ? 7 * 8 : 0; x < width; ++x)
      ASSERT_EQ(picture[static_cast<std::size_t>(y * width + x)],
                expected[static_cast<std::size_t>(y * width + x)])
          << x << "," << y;
  EXPECT_EQ(shots.last_text.at(0), "enter?");
  // Nothing on column 0, column 639 or row 0; the corner point (1, 1) is lit.
  for (int y = 14; y < height; ++y) EXPECT_EQ(picture[static_cast<std::size_t>(y * width)], 0) << y;
  for (int y = 0; y < height; ++y)
    EXPECT_EQ(picture[static_cast<std::size_t>(y * width + 639)], 0) << y;
  for (int x = 7 * 8; x < width; ++x) EXPECT_EQ(picture[static_cast<std::size_t>(x)], 0) << x;
  EXPECT_NE(expected[width + 1], 0);
}

TEST(Rays, SeedComesFromTheStartTick) {
  Harness first("{enter}", 1000), again("{enter}", 1000), next("{enter}", 1001);
  ASSERT_EQ(first.run(programs::rays), 0);
  ASSERT_EQ(again.run(programs::rays), 0);
  ASSERT_EQ(next.run(programs::rays), 0);
  const std::string seconds = format_real(1000 * 0.05492549321979919L);
  EXPECT_EQ(first.trace.lines[1], "1000 clock_seconds = " + seconds);
  EXPECT_EQ(first.trace.lines[2], "1000 seed_random " + seconds);
  EXPECT_EQ(first.trace.lines, again.trace.lines);
  EXPECT_EQ(first.trace.last_image, again.trace.last_image);
  EXPECT_NE(first.trace.lines[3], next.trace.lines[3]);
  EXPECT_NE(first.trace.last_image, next.trace.last_image);
}

}  // namespace
}  // namespace sixteen
