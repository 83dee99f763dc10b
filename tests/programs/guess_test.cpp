// guess: the dialogue for a table of typed values, the target's range and its seed.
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
using Lines = std::vector<std::string>;

// The trace without the tick in front of each call.
Lines calls_of(const Harness& h) {
  Lines out;
  for (const std::string& line : h.trace.lines) out.push_back(line.substr(line.find(' ') + 1));
  return out;
}

// The number found by trying 1 to 10 in turn, or 0 when none of them hits.
int target_at(std::uint32_t tick) {
  Harness h("1{enter}2{enter}3{enter}4{enter}5{enter}6{enter}7{enter}8{enter}9{enter}10{enter}",
            tick);
  EXPECT_EQ(h.run(programs::guess), 0);
  const Lines calls = calls_of(h);
  const auto hit = std::find(calls.begin(), calls.end(), "print_text \"ugadal\"");
  if (hit == calls.end()) return 0;
  return static_cast<int>(std::count(calls.begin(), hit, "print_text \"neugadal\"")) + 1;
}

// A start tick whose run draws 7.
std::uint32_t tick_of_seven() {
  static const std::uint32_t tick = [] {
    std::uint32_t t = 0;
    while (target_at(t) != 7) ++t;
    return t;
  }();
  return tick;
}

TEST(Guess, MissesThenHit) {
  const std::uint32_t tick = tick_of_seven();
  // Misses, each answered and asked again: empty, not a number, out of range, fractions.
  const std::vector<std::pair<std::string, std::string>> misses = {
      {"", "0"},      {"abc", "0"},         {"0", "0"}, {"11", "11"}, {"-7", "-7"},
      {"7.5", "7.5"}, {"6.9999", "6.9999"}, {"3", "3"}, {"0,7", "0"},
  };
  std::string keys;
  for (const auto& [typed, value] : misses) keys += typed + "{enter}";
  keys += "7 and more{enter}whatever{enter}";
  Harness h(keys, tick, SessionOptions{5, 1});
  EXPECT_EQ(h.run(programs::guess), 0);
  EXPECT_EQ(h.errors.str(), "");

  const std::string seconds = format_real(tick * 0.05492549321979919L);
  Lines expected = {"print_text \"ugadai parol' ot 1 do 10\"", "end_line",
                    "clock_seconds = " + seconds, "seed_random " + seconds};
  const Lines calls = calls_of(h);
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[4].rfind("random_unit = ", 0), 0u);
  expected.push_back(calls[4]);
  for (const auto& [typed, value] : misses) {
    expected.push_back("input_number \"parol'\" = " + value);
    expected.push_back("print_text \"neugadal\"");
    expected.push_back("end_line");
  }
  for (const char* line : {"input_number \"parol'\" = 7", "print_text \"ugadal\"", "end_line",
                           "print_text \"press ENTER to exit\"", "end_line",
                           "input_number \"exit\" = 0", "end_program"})
    expected.push_back(line);
  EXPECT_EQ(calls, expected);

  // The dialogue starts where the console's cursor stood and scrolls up as it grows.
  Lines screen;
  for (const auto& [typed, value] : misses) {
    screen.push_back(typed.empty() ? "parol'?" : "parol'? " + typed);  // rows end trimmed
    screen.push_back("neugadal");
  }
  screen.insert(screen.begin(), "ugadai parol' ot 1 do 10");
  for (const char* line : {"parol'? 7 and more", "ugadal", "press ENTER to exit", "exit? whatever"})
    screen.push_back(line);
  // From row 5, the 23 lines and the new line after the last scroll the four rows above away.
  ASSERT_EQ(screen.size(), 23u);
  Lines text = h.trace.last_text;
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(Lines(text.begin() + 23, text.end()), (Lines{"", ""}));
  text.resize(23);
  EXPECT_EQ(text, screen);
}

TEST(Guess, HitsAfterRoundingAndConversion) {
  const std::uint32_t tick = tick_of_seven();
  for (const char* typed : {"7", "7 and more", "7.00000001", "+7", "   7", "7e0", "70D-1", "&H7"}) {
    SCOPED_TRACE(typed);
    Harness h(std::string(typed) + "{enter}{enter}", tick);
    EXPECT_EQ(h.run(programs::guess), 0);
    const Lines calls = calls_of(h);
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[5], "input_number \"parol'\" = 7");
    EXPECT_EQ(calls[6], "print_text \"ugadal\"");
    EXPECT_EQ(calls[8], "print_text \"press ENTER to exit\"");
    EXPECT_EQ(calls[10], "input_number \"exit\" = 0");
    EXPECT_EQ(calls[11], "end_program");
  }
}

TEST(Guess, TargetIsAWholeNumberFromOneToTen) {
  std::map<int, int> seen;
  for (std::uint32_t tick = 0; tick < 200; ++tick) ++seen[target_at(tick)];
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen.begin()->first, 1);
  EXPECT_EQ(seen.rbegin()->first, 10);
}

TEST(Guess, SameClockSameTarget) {
  // Ticks late in the day as well, where the seconds lose most precision.
  for (std::uint32_t tick : {0u, 12345u, 1573040u}) {
    SCOPED_TRACE(tick);
    Harness first("5{enter}", tick), second("6{enter}", tick);
    first.run(programs::guess);
    second.run(programs::guess);
    ASSERT_GE(first.trace.lines.size(), 5u);
    ASSERT_GE(second.trace.lines.size(), 5u);
    EXPECT_EQ(Lines(first.trace.lines.begin(), first.trace.lines.begin() + 5),
              Lines(second.trace.lines.begin(), second.trace.lines.begin() + 5));
    EXPECT_EQ(target_at(tick), target_at(tick));
  }
}

TEST(Guess, EndOfInputWhileAskingEndsCleanly) {
  Harness h("", tick_of_seven());
  EXPECT_EQ(h.run(programs::guess), 0);
  EXPECT_EQ(h.errors.str(), "");
  EXPECT_EQ(calls_of(h).back(), "input_number \"parol'\"");
  EXPECT_TRUE(h.trace.ended);
}

}  // namespace
}  // namespace sixteen
