// slider: the trace of a run in ticks, the runs and texts for typed start values, the frames'
// pictures, and start values so large that a Real alone could no longer count them.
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
using sixteen::testing::TraceCollector;

constexpr int width = 640, height = 480;

// The trace, and the screen and its first text row as chosen calls (numbered from 1) find them.
struct ShotCollector : TraceCollector {
  void call_begins(std::uint64_t number, const Session& session) override {
    if (shots.count(number) == 0) return;
    shots[number] = session.screen().image();
    first_rows[number] = session.screen().row_text(1);
  }
  std::map<std::uint64_t, std::vector<std::uint8_t>> shots;
  std::map<std::uint64_t, std::string> first_rows;
};

// Ends the program, as a closed window would, when call `stop_at` begins.
struct Stopped {};
struct StoppingCollector : TraceCollector {
  explicit StoppingCollector(std::uint64_t at) : stop_at(at) {}
  void call_begins(std::uint64_t number, const Session&) override {
    if (number == stop_at) throw Stopped{};
  }
  std::uint64_t stop_at;
};

// Frame n of a run (from 0) shows the block at rows n to n + 20.
std::string block_of_frame(int n) {
  return "fill_box 80 " + std::to_string(n) + " 90 " + std::to_string(n + 20) + " 14";
}

// The frames of a trace: its fill_box calls, without their ticks.
std::vector<std::string> frames_of(const std::vector<std::string>& lines) {
  std::vector<std::string> frames;
  for (const std::string& line : lines)
    if (line.find(" fill_box ") != std::string::npos)
      frames.push_back(line.substr(line.find(' ') + 1));
  return frames;
}

// Call numbers: 1 set_screen_mode, 2 input_number, 3 clear_screen; frame k of the whole program
// (from 0) makes calls 4 + 5k to 8 + 5k, its pause being 7 + 5k.
constexpr std::uint64_t pause_of_frame(std::uint64_t k) { return 7 + 5 * k; }

TEST(Slider, TraceOfOneRunInTicks) {
  Harness h("2{enter}{enter}");
  EXPECT_EQ(h.run(programs::slider), 0);
  EXPECT_EQ(h.errors.str(), "");
  std::vector<std::string> expected = {"0 set_screen_mode 12", "0 input_number \"start\" = 2",
                                       "0 clear_screen"};
  // Each frame stays one tick (0.05 s); the rails are drawn with no colour given.
  for (int n = 0; n < 60; ++n) {
    const std::string tick = std::to_string(n) + ' ';
    expected.push_back(tick + "draw_line 70 0 70 80 -");
    expected.push_back(tick + "draw_line 100 0 100 80 -");
    expected.push_back(tick + block_of_frame(n));
    expected.push_back(tick + "pause 0.05");
    expected.push_back(std::to_string(n + 1) + " clear_screen");
  }
  expected.push_back("60 input_number \"exit\" = 0");
  expected.push_back("60 end_program");
  EXPECT_EQ(h.trace.lines, expected);
  EXPECT_EQ(h.clock.waited(), 60u);
}

TEST(Slider, RunsAndTextsForTypedStartValues) {
  struct Case {
    const char* typed;
    const char* stored;  // as the trace shows the value
    int runs;
  };
  const Case cases[] = {
      {"", "0", 3},
      {"0", "0", 3},
      {"1", "1", 2},
      {"2", "2", 1},
      {"2.5", "2.5", 1},
      {"3", "3", 0},
      {"4", "4", 0},
      {"1e30", "1e+30", 0},
      {"0.5", "0.5", 3},
      {"-0.5", "-0.5", 4},
      {"-1", "-1", 4},
      {"-10", "-10", 13},
      {"2.9999999", "3", 0},  // stored as the Real 3
      {"2.9999998", "2.9999998", 1},
      {"-0.00000001", "-1e-08", 3},  // adding 1 gives exactly 1
      // 1 added three times, each sum rounded to a Real, reaches 3 (exactly: 2.99999988).
      {"-0.00000012", "-1.2e-07", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Harness h(std::string(c.typed) + "{enter}x{enter}");
    ShotCollector shots;
    shots.shots[3];  // the first clear_screen: the start prompt and the typed text
    h.session.set_observer(&shots);
    EXPECT_EQ(h.run(programs::slider), 0);
    EXPECT_EQ(h.errors.str(), "");
    const std::vector<std::string>& lines = shots.lines;
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], std::string("0 input_number \"start\" = ") + c.stored);
    std::string shown = std::string("start? ") + c.typed;
    if (shown.back() == ' ') shown.pop_back();  // a row's text ends with its last non-blank
    EXPECT_EQ(shots.first_rows[3], shown);

    std::vector<std::string> expected_frames;
    for (int run = 0; run < c.runs; ++run)
      for (int n = 0; n < 60; ++n) expected_frames.push_back(block_of_frame(n));
    EXPECT_EQ(frames_of(lines), expected_frames);
    EXPECT_EQ(lines.size(), 5u + 300u * static_cast<unsigned>(c.runs));
    // Runs follow each other without a pause of their own.
    const std::string end_tick = std::to_string(60 * c.runs);
    EXPECT_EQ(lines[lines.size() - 2], end_tick + " input_number \"exit\" = 0");
    EXPECT_EQ(lines.back(), end_tick + " end_program");
    EXPECT_EQ(h.clock.waited(), 60u * static_cast<unsigned>(c.runs));
    EXPECT_EQ(shots.last_text.at(0), "exit? x");
  }
}

TEST(Slider, Frames) {
  Harness h("1{enter}{enter}");
  ShotCollector shots;
  // The first and last frames of both runs, the screen at the exit prompt.
  for (std::uint64_t k : {0u, 59u, 60u, 119u}) shots.shots[pause_of_frame(k)];
  shots.shots[pause_of_frame(120) - 3];  // the exit input_number
  h.session.set_observer(&shots);
  ASSERT_EQ(h.run(programs::slider), 0);
  ASSERT_EQ(shots.lines.at(pause_of_frame(120) - 4), "120 input_number \"exit\" = 0");

  for (std::uint64_t k : {0u, 59u, 60u, 119u}) {
    SCOPED_TRACE(k);
    const int top = static_cast<int>(k % 60);
    const std::vector<std::uint8_t>& image = shots.shots[pause_of_frame(k)];
    ASSERT_EQ(image.size(), static_cast<std::size_t>(width * height));
    // Two white rails, rows 0 to 80, and the yellow block between them; nothing else.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        int expected = 0;
        if ((x == 70 || x == 100) && y <= 80) expected = 15;
        if (x >= 80 && x <= 90 && y >= top && y <= top + 20) expected = 14;
        ASSERT_EQ(image[static_cast<std::size_t>(y * width + x)], expected) << x << "," << y;
      }
  }
  const std::vector<std::uint8_t>& before_exit = shots.shots[pause_of_frame(120) - 3];
  EXPECT_TRUE(std::all_of(before_exit.begin(), before_exit.end(), [](auto p) { return !p; }));
  EXPECT_TRUE(prompt_alone(shots, "exit?", width));
}

// Start values far below -16,777,216, where a Real alone can stop growing when 1 is added,
// still make whole runs one after the other, from the block's top row again. Their full count
// takes millions of runs, so each program is stopped when its third run begins.
TEST(Slider, LargeStartValuesAreCountedOn) {
  for (const char* typed : {"-16777218", "-16777220", "-1e10", "-3.4028235e38"}) {
    SCOPED_TRACE(typed);
    Harness h(std::string(typed) + "{enter}{enter}");
    StoppingCollector stopper(pause_of_frame(120) - 3);
    h.session.set_observer(&stopper);
    EXPECT_THROW(h.run(programs::slider), Stopped);
    std::vector<std::string> expected_frames;
    for (int run = 0; run < 2; ++run)
      for (int n = 0; n < 60; ++n) expected_frames.push_back(block_of_frame(n));
    EXPECT_EQ(frames_of(stopper.lines), expected_frames);
    EXPECT_EQ(stopper.lines.back(), "120 clear_screen");
  }
}

}  // namespace
}  // namespace sixteen
