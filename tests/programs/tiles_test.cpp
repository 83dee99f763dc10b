// tiles: the trace with one tick a tile and the 2-second pause, the mosaic pixel for pixel from
// the fixed start of the random sequence, and the empty screen at the exit prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "programs/programs.hpp"
#include "services/console/random.hpp"
#include "tests/harness.hpp"

namespace sixteen {
namespace {

using sixteen::testing::Harness;
using sixteen::testing::prompt_alone;
using sixteen::testing::ShotCollector;

// Runs the tiles program under a harness with scripted keys and a chosen start tick, and checks it
// call by call through the trace and pixel by pixel through a captured picture. Both checks take
// their colours from fixed_colours, which replays the random sequence apart from the program, and
// both number the tiles row by row, j * across + i.
constexpr int width = 640, height = 480, across = 31, down = 23;
// One call for the mode, three for each of 713 tiles, then the pause: 1 + 2139 + 1 = 2141, counted
// from 1, so its trace line has index 2140.
constexpr std::uint64_t grid_done = 1 + across * down * 3 + 1;  // the call of the 2 s pause

// The colours of the sequence's fixed start, tile after tile.
std::vector<int> fixed_colours() {
  // A newly made sequence stands at the fixed start, so one draw a tile in drawing order repeats
  // the program's numbers; a draw of 0.5 gives colour 8.
  RandomSequence random;
  std::vector<int> colours;
  colours.reserve(across * down);
  for (int k = 0; k < across * down; ++k)
    colours.push_back(static_cast<int>(whole_part(Real(random.next_unit()) * 16)));
  return colours;
}

TEST(Tiles, TraceAndPausesInTicks) {
  Harness h("{enter}", 500);
  EXPECT_EQ(h.run(programs::tiles), 0);
  EXPECT_EQ(h.errors.str(), "");
  const std::vector<std::string>& lines = h.trace.lines;
  // Stops on a wrong count, since the lines below are indexed unchecked: 1 + 2139 + 4 = 2144.
  ASSERT_EQ(lines.size(), 1u + 713u * 3u + 4u);
  EXPECT_EQ(lines[0], "500 set_screen_mode 12");
  const std::vector<int> colours = fixed_colours();
  std::uint32_t tick = 500;
  for (int j = 0; j < down; ++j)
    for (int i = 0; i < across; ++i, ++tick) {
      const auto tile = static_cast<std::size_t>(j * across + i);
      const std::size_t first = 1 + tile * 3;
      const std::string at = std::to_string(tick) + ' ';
      // rfind from position 0 matches only a prefix; the drawn number itself is checked through
      // the fill_box colour.
      ASSERT_EQ(lines[first].rfind(at + "random_unit = ", 0), 0u) << lines[first];
      ASSERT_EQ(lines[first + 1],
                at + "fill_box " + std::to_string(10 + 20 * i) + ' ' + std::to_string(10 + 20 * j) +
                    ' ' + std::to_string(20 + 20 * i) + ' ' + std::to_string(20 + 20 * j) + ' ' +
                    std::to_string(colours[tile]));
      ASSERT_EQ(lines[first + 2], at + "pause 0.05");
    }
  EXPECT_EQ(lines[1 + 30 * 3 + 1], "530 fill_box 610 10 620 20 " + std::to_string(colours[30]));
  EXPECT_EQ(lines[lines.size() - 6],
            "1212 fill_box 610 450 620 460 " + std::to_string(colours.back()));
  EXPECT_EQ(lines[lines.size() - 4], "1213 pause 2");
  EXPECT_EQ(lines[lines.size() - 3], "1249 clear_screen");
  EXPECT_EQ(lines[lines.size() - 2], "1249 input_number \"press ENTER to exit. exit\" = 0");
  EXPECT_EQ(lines.back(), "1249 end_program");
  // Agrees with the last stamp, 500 + 713 + 36 = 1249: the prompt, answered by the scripted Enter,
  // adds no tick.
  EXPECT_EQ(h.clock.waited(), 713u + 36u);
}

TEST(Tiles, MosaicIsTheSameOnEveryRun) {
  const std::vector<int> colours = fixed_colours();
  // Black tiles and white ones are among them.
  EXPECT_NE(std::find(colours.begin(), colours.end(), 0), colours.end());
  EXPECT_NE(std::find(colours.begin(), colours.end(), 15), colours.end());
  // Starts black. A box includes both its edges: the first tile covers 10 to 20, 11 pixels, and
  // the next begins at 30, leaving 9 black columns between.
  std::vector<std::uint8_t> expected(width * height, 0);
  for (int j = 0; j < down; ++j)
    for (int i = 0; i < across; ++i)
      for (int y = 10 + 20 * j; y <= 20 + 20 * j; ++y)
        for (int x = 10 + 20 * i; x <= 20 + 20 * i; ++x)
          expected[static_cast<std::size_t>(y * width + x)] =
              static_cast<std::uint8_t>(colours[static_cast<std::size_t>(j * across + i)]);

  // Two distant start ticks show that the colours do not follow the clock.
  for (std::uint32_t start_tick : {0u, 77777u}) {
    SCOPED_TRACE(start_tick);
    Harness h("{enter}", start_tick);
    ShotCollector shots;
    // Indexing makes an empty entry for this call before the run; the same entry is read
    // afterwards as the finished grid.
    shots.shots[grid_done];
    h.session.set_observer(&shots);
    ASSERT_EQ(h.run(programs::tiles), 0);
    ASSERT_EQ(shots.lines.at(grid_done - 1), std::to_string(start_tick + 713) + " pause 2");
    const std::vector<std::uint8_t>& grid = shots.shots[grid_done];
    EXPECT_TRUE(grid == expected);
    // Corners of the first, the row's last and the grid's last tile, and the margins beside.
    auto at = [&](int x, int y) {
      return static_cast<int>(grid.at(static_cast<std::size_t>(y * width + x)));
    };
    for (auto [x, y, colour] : {std::tuple{10, 10, colours[0]},
                                {20, 20, colours[0]},
                                {610, 10, colours[30]},
                                {620, 20, colours[30]},
                                {610, 450, colours.back()},
                                {620, 460, colours.back()},
                                {9, 10, 0},
                                {21, 20, 0},
                                {621, 460, 0},
                                {620, 461, 0}})
      EXPECT_EQ(at(x, y), colour) << x << "," << y;

    EXPECT_TRUE(prompt_alone(shots, "press ENTER to exit. exit?", width));
  }
}

}  // namespace
}  // namespace sixteen
