// fan: the trace with its waits in ticks, the first line after its pause, the top row of the
// finished fan with its clipped last line, and the empty screen at the exit prompt.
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

TEST(Fan, TraceAndWaitsInTicks) {
  Harness h("{enter}");
  EXPECT_EQ(h.run(programs::fan), 0);
  EXPECT_EQ(h.errors.str(), "");
  std::vector<std::string> expected = {"0 set_screen_mode 12", "0 pause 2"};
  // 2 s are 36 ticks; each line follows its own one-tick pause.
  std::uint32_t tick = 36;
  for (int sweep_x = 0; sweep_x <= 640; sweep_x += 5, ++tick) {
    expected.push_back(std::to_string(tick) + " pause 0.05");
    expected.push_back(std::to_string(tick + 1) + " draw_line 319 479 " + std::to_string(sweep_x) +
                       " 0 15");
  }
  EXPECT_EQ(tick, 36u + 129u);
  expected.push_back(std::to_string(tick) + " pause 3");
  tick += 55;  // 3 s
  for (const char* call : {" clear_screen", " input_number \"exit\" = 0", " end_program"})
    expected.push_back(std::to_string(tick) + call);
  EXPECT_EQ(h.trace.lines, expected);
  EXPECT_EQ(h.clock.waited(), 36u + 129u + 55u);
}

TEST(Fan, Pictures) {
  Harness h("{enter}");
  ShotCollector shots;
  // Before the first line, after it, and before the screen is cleared.
  for (std::uint64_t number : {4u, 5u, 262u}) shots.shots[number];
  h.session.set_observer(&shots);
  ASSERT_EQ(h.run(programs::fan), 0);
  ASSERT_EQ(shots.lines.at(261), "220 clear_screen");
  auto at = [](const std::vector<std::uint8_t>& image, int x, int y) {
    return image.at(static_cast<std::size_t>(y * width + x));
  };

  const std::vector<std::uint8_t>& before_first = shots.shots[4];
  EXPECT_TRUE(std::all_of(before_first.begin(), before_first.end(), [](auto p) { return !p; }));
  const std::vector<std::uint8_t>& first = shots.shots[5];
  EXPECT_EQ(at(first, 0, 0), 15);
  EXPECT_EQ(at(first, 319, 479), 15);
  EXPECT_EQ(std::count(first.begin(), first.end(), 15), 480);  // one pixel a row

  const std::vector<std::uint8_t>& fan = shots.shots[262];
  EXPECT_TRUE(std::all_of(fan.begin(), fan.end(), [](auto p) { return p == 0 || p == 15; }));
  // The top row holds the top ends 0, 5, ... 635; the line towards (640, 0) is cut off at the
  // right edge, at (639, 1), and leaves the top row.
  for (int x = 0; x < width; ++x) EXPECT_EQ(at(fan, x, 0), x % 5 == 0 && x < 640 ? 15 : 0) << x;
  EXPECT_EQ(at(fan, 639, 1), 15);
  EXPECT_EQ(at(fan, 638, 1), 0);
  // Below the apex the lines merge into one white patch.
  for (int x = 318; x <= 320; ++x) EXPECT_EQ(at(fan, x, 478), 15) << x;

  ASSERT_EQ(shots.last_image.size(), static_cast<std::size_t>(width * height));
  EXPECT_TRUE(prompt_alone(shots, "exit?", width));
}

}  // namespace
}  // namespace sixteen
