// curve: the trace with its two waits in ticks, the ten lines' picture and the empty screen at
// the exit prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "programs/programs.hpp"
#include "tests/harness.hpp"

namespace sixteen {
namespace {

using sixteen::testing::Harness;
using sixteen::testing::prompt_alone;
using sixteen::testing::ShotCollector;

constexpr int width = 640, height = 480;

TEST(Curve, TraceAndWaitsInTicks) {
  Harness h("7{enter}");
  EXPECT_EQ(h.run(programs::curve), 0);
  EXPECT_EQ(h.errors.str(), "");
  // Each 3-second wait is 55 ticks; the ten lines come at once between them.
  std::vector<std::string> expected = {"0 set_screen_mode 12", "0 pause 3"};
  for (int k = 0; k < 10; ++k)
    expected.push_back("55 draw_line 0 " + std::to_string(48 * k) + ' ' + std::to_string(64 * k) +
                       " 479 15");
  for (const char* line :
       {"55 pause 3", "110 clear_screen", "110 input_number \"exit\" = 7", "110 end_program"})
    expected.push_back(line);
  EXPECT_EQ(h.trace.lines, expected);
  EXPECT_EQ(h.clock.waited(), 110u);
}

TEST(Curve, Pictures) {
  Harness h("{enter}");
  ShotCollector shots;
  // Before the first line, and the ten lines before they are cleared.
  for (std::uint64_t number : {3u, 14u}) shots.shots[number];
  h.session.set_observer(&shots);
  ASSERT_EQ(h.run(programs::curve), 0);
  ASSERT_EQ(shots.lines.at(13), "110 clear_screen");
  auto at = [](const std::vector<std::uint8_t>& image, int x, int y) {
    return image.at(static_cast<std::size_t>(y * width + x));
  };

  const std::vector<std::uint8_t>& before = shots.shots[3];
  EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](auto p) { return !p; }));

  const std::vector<std::uint8_t>& lines = shots.shots[14];
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(width * height));
  EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](auto p) { return p == 0 || p == 15; }));
  // The first line is the whole left column; every line's two ends are on the screen.
  for (int y = 0; y < height; ++y) EXPECT_EQ(at(lines, 0, y), 15) << y;
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(at(lines, 0, 48 * k), 15) << k;
    EXPECT_EQ(at(lines, 64 * k, 479), 15) << k;
  }
  // Nothing right of the last line's end, nothing on the top row but the corner, and the
  // envelope leaves the upper right black.
  for (int y = 0; y < height; ++y)
    for (int x = 577; x < width; ++x) ASSERT_EQ(at(lines, x, y), 0) << x << "," << y;
  for (int x = 1; x < width; ++x) ASSERT_EQ(at(lines, x, 0), 0) << x;
  for (int y = 0; y < 240; ++y)
    for (int x = 320; x < width; ++x) ASSERT_EQ(at(lines, x, y), 0) << x << "," << y;
  // Between two neighbouring lines on the bottom row the row stays black.
  EXPECT_EQ(at(lines, 32, 479), 0);

  ASSERT_EQ(shots.last_image.size(), static_cast<std::size_t>(width * height));
  EXPECT_TRUE(prompt_alone(shots, "exit?", width));
}

}  // namespace
}  // namespace sixteen
