// bars: the trace with its pauses in ticks, the band of every sweep box by box, the counter
// lines, and the same colours on every run.
#include <gtest/gtest.h>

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
using Lines = std::vector<std::string>;

constexpr int band_top = 229, band_bottom = 249;

// Keeps rows 228 to 250, the band and a row on either side, as each call finds them; passes
// everything on to the harness's trace.
struct BandRecorder : CallObserver {
  explicit BandRecorder(Harness& h) : next(h.trace) { h.session.set_observer(this); }
  void call_begins(std::uint64_t number, const Session& session) override {
    std::vector<std::uint8_t> rows;
    if (session.screen().mode().mode == 12)
      for (int y = band_top - 1; y <= band_bottom + 1; ++y)
        for (int x = 0; x < 640; ++x) rows.push_back(session.screen().pixel(x, y));
    before.push_back(std::move(rows));
    next.call_begins(number, session);
  }
  void call_ended(const CallRecord& record) override { next.call_ended(record); }
  void program_ending(const Session& session) override { next.program_ending(session); }

  CallObserver& next;
  std::vector<std::vector<std::uint8_t>> before;  // one for each call, in the trace's order
};

float result_of(const std::string& line) {
  float value = NAN;
  const std::size_t at = line.rfind(" = ") + 3;
  read_float(std::string_view(line).substr(at), value);
  return value;
}

// The trace a run started at `start` must give, the colours taken from its own random_unit calls.
Lines expected_trace(const Lines& actual, std::uint32_t start, std::vector<int>& colours) {
  Lines out;
  std::uint32_t tick = start;
  auto add = [&](const std::string& call) { out.push_back(std::to_string(tick) + ' ' + call); };
  add("set_screen_mode 12");
  for (int cycle = 1; cycle <= 10; ++cycle) {
    for (int sweep = 1; sweep <= 2; ++sweep) {
      if (out.size() >= actual.size()) return out;
      const float unit = result_of(actual[out.size()]);
      add("random_unit = " + format_real(unit));
      colours.push_back(static_cast<int>(std::floor(static_cast<long double>(unit) * 16)));
      for (int left = 0; left <= 620; left += 20) {
        add("fill_box " + std::to_string(left) + " 229 " + std::to_string(left + 20) + " 249 " +
            std::to_string(colours.back()));
        add("pause 0.05");
        tick = (tick + 1) % 1573041;  // 0.05 s is one tick
      }
    }
    add("print_number " + std::to_string(cycle));
    add("print_text \"/10\"");
    add("end_line");
  }
  add("print_text \"nazhmite ENTER\"");
  add("end_line");
  add("input_number \"exit\" = 0");
  add("end_program");
  return out;
}

TEST(Bars, TraceAndTiming) {
  for (std::uint32_t start : {0u, 1573000u}) {  // the second runs past midnight
    SCOPED_TRACE(start);
    Harness h("{enter}", start);
    EXPECT_EQ(h.run(programs::bars), 0);
    EXPECT_EQ(h.errors.str(), "");
    std::vector<int> colours;
    const Lines expected = expected_trace(h.trace.lines, start, colours);
    ASSERT_EQ(h.trace.lines.size(), 1u + 10 * (2 * (1 + 32 * 2) + 3) + 4);
    ASSERT_EQ(expected.size(), h.trace.lines.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(h.trace.lines[i], expected[i]) << "call " << i + 1;
    EXPECT_EQ(h.clock.waited(), 640u);
    ASSERT_EQ(colours.size(), 20u);
    for (int colour : colours) EXPECT_TRUE(colour >= 0 && colour <= 15) << colour;
  }
}

TEST(Bars, SameColoursOnEveryRun) {
  Harness first("{enter}", 0), second("{enter}", 777777);
  ASSERT_EQ(first.run(programs::bars), 0);
  ASSERT_EQ(second.run(programs::bars), 0);
  auto units = [](const Harness& h) {
    Lines out;
    for (const std::string& line : h.trace.lines)
      if (line.find(" random_unit ") != std::string::npos)
        out.push_back(line.substr(line.find(' ')));
    return out;
  };
  EXPECT_EQ(units(first).size(), 20u);
  EXPECT_EQ(units(first), units(second));
  EXPECT_EQ(first.trace.last_image, second.trace.last_image);
}

TEST(Bars, BandBoxByBox) {
  Harness h("{enter}");
  BandRecorder band(h);
  ASSERT_EQ(h.run(programs::bars), 0);
  std::vector<int> colours;
  const Lines expected = expected_trace(h.trace.lines, 0, colours);
  ASSERT_EQ(h.trace.lines, expected);
  ASSERT_EQ(band.before.size(), expected.size());

  // What rows 228 to 250 must hold: the band's columns, black above and below it.
  std::vector<int> model(640, 0);
  std::size_t checked = 0;
  auto check = [&](std::size_t call) {
    const std::vector<std::uint8_t>& rows = band.before[call];
    ASSERT_EQ(rows.size(), 23u * 640);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 640; ++x) {
        const int want = (y == 0 || y == 22) ? 0 : model[static_cast<std::size_t>(x)];
        ASSERT_EQ(rows[static_cast<std::size_t>(y * 640 + x)], want)
            << "before call " << call + 1 << " (" << expected[call] << "), at " << x << ","
            << band_top - 1 + y;
      }
    ++checked;
  };
  int sweep = -1;
  for (std::size_t call = 1; call < expected.size(); ++call) {
    check(call);
    const std::string& line = expected[call];
    if (line.find(" random_unit ") != std::string::npos) ++sweep;
    if (line.find(" fill_box ") == std::string::npos) continue;
    const int left = std::stoi(line.substr(line.find("fill_box ") + 9));
    for (int x = left; x <= left + 20 && x < 640; ++x)
      model[static_cast<std::size_t>(x)] = colours[static_cast<std::size_t>(sweep)];
  }
  EXPECT_EQ(checked, expected.size() - 1);
  // The first cycle's sweeps differ in colour, so the second one showed over the first.
  EXPECT_NE(colours[0], colours[1]);

  // Nothing but the texts and the band outside them on the finished screen.
  const std::vector<std::uint8_t>& image = h.trace.last_image;
  for (int y = 192; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(image[static_cast<std::size_t>(y * 640 + x)],
                (y >= band_top && y <= band_bottom) ? colours.back() : 0)
          << x << "," << y;
}

TEST(Bars, CounterLinesAboveTheBand) {
  Harness h("{enter}");
  ASSERT_EQ(h.run(programs::bars), 0);
  Lines screen;
  for (int cycle = 1; cycle <= 10; ++cycle) screen.push_back(' ' + std::to_string(cycle) + " /10");
  screen.push_back("nazhmite ENTER");
  screen.push_back("exit?");
  const Lines& text = h.trace.last_text;
  ASSERT_EQ(text.size(), 30u);
  EXPECT_EQ(Lines(text.begin(), text.begin() + 12), screen);
  for (std::size_t row = 12; row < text.size(); ++row) EXPECT_EQ(text[row], "") << row + 1;
}

}  // namespace
}  // namespace sixteen
