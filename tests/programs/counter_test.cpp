// counter: the whole count of lines in ticks and the five beeps, the text left on the screen, and
// keys typed while it counts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "programs/programs.hpp"
#include "tests/harness.hpp"

namespace sixteen {
namespace {

using sixteen::testing::Harness;
using sixteen::testing::TraceCollector;

constexpr std::uint32_t count_ticks = 19999 * 5;            // a line every 0.25 s (5 ticks)
constexpr std::uint32_t prompt_tick = count_ticks + 5 * 8;  // each beep is followed by 8 ticks

TEST(Counter, LinesInTicksThenFiveBeeps) {
  Harness h("{enter}");
  EXPECT_EQ(h.run(programs::counter), 0);
  EXPECT_EQ(h.errors.str(), "");
  // Nothing comes before the first pause: no mode change, no clearing, no line.
  std::vector<std::string> expected;
  for (int line = 0; line < 19999; ++line) {
    const std::string after_pause = std::to_string(5 * line + 5) + ' ';
    expected.push_back(std::to_string(5 * line) + " pause 0.25");
    expected.push_back(after_pause + "print_text \"working...\"");
    expected.push_back(after_pause + "print_number " + std::to_string(line));
    expected.push_back(after_pause + "end_line");
  }
  expected.push_back(std::to_string(count_ticks) + " beep 5");
  expected.push_back(std::to_string(prompt_tick) + " input_number \"exit\" = 0");
  expected.push_back(std::to_string(prompt_tick) + " end_program");
  EXPECT_EQ(h.trace.lines, expected);
  EXPECT_EQ(h.clock.waited(), prompt_tick);

  ASSERT_EQ(h.speaker.tones().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const memory::Tone& tone = h.speaker.tones()[i];
    EXPECT_EQ(tone.tick, count_ticks + 8 * i) << i;
    EXPECT_NEAR(tone.frequency_hz, 799.7, 0.1) << i;
    EXPECT_NEAR(tone.seconds, 0.247, 0.001) << i;
  }
}

TEST(Counter, LastLinesStayOnTheTextScreen) {
  Harness h("12{enter}", 0, {.cursor_row = 7, .cursor_column = 1});
  EXPECT_EQ(h.run(programs::counter), 0);
  EXPECT_EQ(h.trace.last_mode, 0);
  // Rows 1-24 have scrolled; the prompt's Enter moved the last line up once more.
  std::vector<std::string> expected;
  for (int line = 19977; line <= 19998; ++line)
    expected.push_back("working... " + std::to_string(line));
  expected.push_back("exit? 12");
  expected.push_back("");
  const std::vector<std::string> rows(h.trace.last_text.begin(), h.trace.last_text.begin() + 24);
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(h.session.screen().mode().mode, 0);  // still the text screen
}

// Keys that arrive at given ticks of the virtual clock. Asked for a key that has not arrived,
// the keyboard waits for it as a real one does; a key that arrived earlier waits in it.
class TypedAtTicks : public Keyboard {
 public:
  TypedAtTicks(memory::VirtualClock& clock, std::vector<std::pair<std::uint32_t, Key>> keys)
      : clock_(clock), keys_(std::move(keys)) {}
  Key next_key() override {
    asked_at.push_back(clock_.ticks());
    if (next_ == keys_.size()) return {KeyKind::end_of_input, 0};
    while (clock_.ticks() < keys_[next_].first) clock_.wait_for_tick_change();
    return keys_[next_++].second;
  }
  std::vector<std::uint32_t> asked_at;

 private:
  memory::VirtualClock& clock_;
  std::vector<std::pair<std::uint32_t, Key>> keys_;
  std::size_t next_ = 0;
};

TEST(Counter, KeysTypedDuringTheCountWaitForThePrompt) {
  struct Case {
    std::uint32_t typed_at;
    const char* keys;
    std::uint32_t ended_at;  // when the Enter was read and the program ended
    const char* prompt_row;
  };
  const Case cases[] = {
      {1000, "{enter}", prompt_tick, "exit?"},                   // during the count
      {count_ticks + 12, "12{enter}", prompt_tick, "exit? 12"},  // during the beeps
      {prompt_tick, "{enter}", prompt_tick, "exit?"},            // just as the prompt comes
      {150000, "{enter}", 150000, "exit?"},                      // later: the prompt waits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed_at);
    memory::NullDisplay display;
    memory::VirtualClock clock;
    std::vector<std::pair<std::uint32_t, Key>> keys;
    for (const Key& key : memory::parse_key_script(c.keys).keys) keys.emplace_back(c.typed_at, key);
    TypedAtTicks keyboard(clock, keys);
    memory::RecordingSpeaker speaker(clock);
    Session session({display, keyboard, clock, speaker});
    TraceCollector trace;
    session.set_observer(&trace);
    std::ostringstream errors;
    EXPECT_EQ(run_program(programs::counter, session, "counter", errors), 0);
    EXPECT_EQ(errors.str(), "");

    // Neither the count nor the beeps read a key: the prompt reads them all, first to last.
    EXPECT_EQ(keyboard.asked_at, std::vector<std::uint32_t>(keys.size(), prompt_tick));
    ASSERT_GE(trace.lines.size(), 3u);
    EXPECT_EQ(trace.lines[trace.lines.size() - 3], std::to_string(count_ticks) + " beep 5");
    EXPECT_EQ(trace.lines.back(), std::to_string(c.ended_at) + " end_program");
    EXPECT_EQ(clock.waited(), c.ended_at);
    EXPECT_EQ(speaker.tones().size(), 5u);
    EXPECT_EQ(trace.last_text.at(22), c.prompt_row);
  }
}

}  // namespace
}  // namespace sixteen
