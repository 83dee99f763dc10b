// A session on the in-memory back end for tests: scripted keys, virtual clock, recorded tones,
// and the trace of every service call.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/memory.hpp"
#include "services/run.hpp"

namespace sixteen::testing {

class TraceCollector : public CallObserver {
 public:
  void call_begins(std::uint64_t, const Session&) override {}
  void call_ended(const CallRecord& record) override { lines.push_back(trace_line(record)); }
  void program_ending(const Session& session) override {
    ended = true;
    last_mode = session.screen().mode().mode;
    last_image = session.screen().image();
    for (int row = 1; row <= session.screen().mode().rows; ++row)
      last_text.push_back(session.screen().row_text(row));
  }
  std::vector<std::string> lines;
  bool ended = false;
  int last_mode = -1;
  std::vector<std::uint8_t> last_image;  // the screen just before the display was restored
  std::vector<std::string> last_text;    // its text grid, CP866
};

// The trace, and the screen as chosen calls (numbered from 1) find it: name a call with
// `shots[number];` before the run.
struct ShotCollector : TraceCollector {
  void call_begins(std::uint64_t number, const Session& session) override {
    if (shots.count(number) != 0) shots[number] = session.screen().image();
  }
  std::map<std::uint64_t, std::vector<std::uint8_t>> shots;
};

struct Harness {
  explicit Harness(std::string_view keys = "", std::uint32_t start_tick = 0,
                   SessionOptions options = {})
      : keyboard(memory::parse_key_script(keys).keys),
        clock(start_tick),
        session({display, keyboard, clock, speaker}, options) {
    session.set_observer(&trace);
  }

  // Runs a routine to its end as an executable would; returns the exit status.
  int run(const std::function<void(Session&)>& routine) {
    return run_program(routine, session, "test", errors);
  }

  memory::NullDisplay display;
  memory::ScriptKeyboard keyboard;
  memory::VirtualClock clock;
  memory::RecordingSpeaker speaker{clock};
  Session session;
  TraceCollector trace;
  std::ostringstream errors;
};

// Whether the screen a program ended on shows PROMPT alone on its cleared screen: the prompt on
// the top row, every other row empty, every pixel below the top row of cells black.
inline ::testing::AssertionResult prompt_alone(const TraceCollector& trace, std::string_view prompt,
                                               int width, int cell_height = 16) {
  const std::vector<std::uint8_t>& image = trace.last_image;
  const std::size_t below = static_cast<std::size_t>(cell_height * width);
  if (image.size() < below) return ::testing::AssertionFailure() << "no graphics screen";
  const auto lit = std::find_if(image.begin() + static_cast<std::ptrdiff_t>(below), image.end(),
                                [](std::uint8_t p) { return p != 0; });
  if (lit != image.end()) {
    const auto at = static_cast<std::size_t>(lit - image.begin());
    return ::testing::AssertionFailure()
           << "pixel " << at % static_cast<std::size_t>(width) << ","
           << at / static_cast<std::size_t>(width) << " is colour " << int{*lit};
  }
  if (trace.last_text.empty() || trace.last_text[0] != prompt)
    return ::testing::AssertionFailure()
           << "the top row is \"" << (trace.last_text.empty() ? "" : trace.last_text[0]) << '"';
  for (std::size_t row = 1; row < trace.last_text.size(); ++row)
    if (!trace.last_text[row].empty())
      return ::testing::AssertionFailure()
             << "row " << row + 1 << " is \"" << trace.last_text[row] << '"';
  return ::testing::AssertionSuccess();
}

}  // namespace sixteen::testing
