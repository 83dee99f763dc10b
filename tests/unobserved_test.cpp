// Drawing while nothing observes the calls takes a shorter way through the services: the same
// pixels, the calls still counted, the display told in batches but before anything else.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness.hpp"

namespace sixteen {
namespace {

using testing::TraceCollector;

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A display that logs the calls the drawing makes of it, and may ask for the end at a report.
class ReportLog : public memory::NullDisplay {
 public:
  void frame_changed(const Screen&) override {
    log.push_back("frame");
    if (++frames == end_at_frame) end.end(0);
  }
  void cursor_moved(const Screen&, int row, int column) override {
    log.push_back("cursor");
    cursor = {row, column};
  }
  void present(const Screen&) override { log.push_back("present"); }
  void text_written(const Screen&, int row, int column) override {
    cells_told.emplace(row, column);
  }
  void text_run_written(const Screen&, int row, int first_column, int last_column) override {
    ++runs;
    for (int column = first_column; column <= last_column; ++column)
      cells_told.emplace(row, column);
  }
  std::vector<std::string> log;
  std::pair<int, int> cursor;
  std::set<std::pair<int, int>> cells_told;
  int runs = 0;
  int frames = 0, end_at_frame = 0;
  EndRequest end;
};

struct Rig {
  explicit Rig(bool observed, int mode = 12) {
    if (observed) session.set_observer(&trace);
    if (mode != 0) session.set_screen_mode(mode);
  }
  ReportLog display;
  memory::ScriptKeyboard keyboard;
  memory::VirtualClock clock;
  memory::RecordingSpeaker speaker{clock};
  Session session{{display, keyboard, clock, speaker, &display.end}};
  TraceCollector trace;
};

// Whatever way a call takes, observed or not, it leaves the same pixels.
TEST(Unobserved, DrawsWhatAnObservedCallDraws) {
  const float big = 0x1p63f;
  struct Case {
    const char* name;
    std::function<void(Session&)> draw;
  };
  const Case cases[] = {
      {"halves to even",
       [](Session& s) {
         for (const float v : {0.5f, 1.5f, 2.5f, -0.5f, 317.5f, 318.5f, 639.4f, 479.5f, 639.5f})
           s.set_pixel(v, v / 2, 9);
       }},
      {"off the screen and invalid",
       [&](Session& s) {
         for (const float v :
              {-0.6f, 640.0f, 1e30f, -1e30f, big, -big, infinity, -infinity, nan_value}) {
           s.set_pixel(v, 3, 9);
           s.set_pixel(3, v, 9);
         }
       }},
      {"colours",
       [&](Session& s) {
         const float colours[] = {0,     15,     16,   17,    -1,       -16,       -17,
                                  15.5f, 14.5f,  0.5f, -0.4f, -0.6f,    1e9f,      8388606.5f,
                                  1e30f, -1e30f, big,  -big,  infinity, -infinity, nan_value};
         int x = 0;
         for (const float c : colours) s.set_pixel(static_cast<float>(x += 2), 1, c);
         s.set_pixel(static_cast<float>(x + 2), 1);
       }},
      {"short lines, on and off the screen",
       [&](Session& s) {
         s.draw_line(10.5f, 10, 17.5f, 14, 3);
         s.draw_line(639, 479, 632, 470.5f, 18);
         s.draw_line(-3, 5, 4, 5, 7);
         s.draw_line(636, 477, 644, 485, 11);
         s.draw_line(-1e30f, 0, 1e30f, 479, 12);
         s.draw_line(nan_value, 0, 10, 10, 13);
         s.draw_line(0, 0, 10, big, 14);
         s.draw_line(20, 20, 25, 30);
       }},
  };
  for (const Case& c : cases) {
    Rig observed(true), direct(false);
    c.draw(observed.session);
    c.draw(direct.session);
    EXPECT_EQ(direct.session.screen().image(), observed.session.screen().image()) << c.name;
  }
  // Some of the colours, as the rule gives them.
  const std::pair<float, int> colours[] = {{infinity, 15},  {nan_value, 15}, {-big, 0},
                                           {big, 0},        {1e30f, 0},      {8388606.5f, 14},
                                           {8388607.5f, 0}, {-0.6f, 15},     {-17, 15}};
  for (const auto& [colour, expected] : colours) {
    Rig direct(false);
    direct.session.set_pixel(1, 1, colour);
    EXPECT_EQ(direct.session.screen().pixel(1, 1), expected) << colour;
  }
}

TEST(Unobserved, EveryCallIsCounted) {
  Rig direct(false);
  for (int i = 0; i < 5; ++i) direct.session.draw_line(1, 1, 9, 9, 4);
  direct.session.set_pixel(3, 3);
  direct.session.clear_screen();
  direct.session.print_text("a");
  direct.session.pause(0);
  struct Numbers : TraceCollector {
    void call_begins(std::uint64_t number, const Session&) override { numbers.push_back(number); }
    std::vector<std::uint64_t> numbers;
  } numbers;
  direct.session.set_observer(&numbers);
  direct.session.set_pixel(4, 4, 2);
  EXPECT_EQ(numbers.numbers, std::vector<std::uint64_t>{11});  // the mode, 9 calls, this
  EXPECT_EQ(numbers.lines, std::vector<std::string>{"0 set_pixel 4 4 2"});
}

// Unobserved, the display hears of drawing every 16 calls, and always before it is asked for
// anything else; observed, after every call.
TEST(Unobserved, TheDisplayIsToldInBatchesButFirst) {
  Rig direct(false);
  direct.display.log.clear();
  for (int i = 0; i < 40; ++i) direct.session.set_pixel(1, 1);
  EXPECT_EQ(direct.display.log, (std::vector<std::string>{"frame", "frame"}));
  direct.session.pause(0);
  EXPECT_EQ(direct.display.log, (std::vector<std::string>{"frame", "frame", "frame", "present"}));
  direct.display.log.clear();
  direct.session.pause(0);  // nothing drawn since
  EXPECT_EQ(direct.display.log, std::vector<std::string>{"present"});

  Rig observed(false);
  observed.session.set_pixel(1, 1);
  observed.display.log.clear();
  observed.session.set_observer(&observed.trace);  // what was drawn unobserved is told first
  for (int i = 0; i < 3; ++i) observed.session.draw_line(1, 1, 5, 5);
  EXPECT_EQ(observed.display.log, std::vector<std::string>(4, "frame"));
}

// A display that learns of the end at a batch's report ends the program there: a clear's
// report comes before its cursor's move.
TEST(Unobserved, AnEndLearntAtAReportEndsTheProgram) {
  const std::function<void(Session&)> calls[] = {
      [](Session& s) { s.set_pixel(1, 1); },
      [](Session& s) { s.draw_line(1, 1, 4, 4); },
      [](Session& s) { s.clear_screen(); },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    Rig direct(false);
    direct.display.end_at_frame = 3;
    std::ostringstream errors;
    EXPECT_EQ(run_program(
                  [&](Session& s) {
                    for (;;) calls[i](s);
                  },
                  direct.session, "test", errors),
              0);
    EXPECT_EQ(direct.display.frames, 3) << i;
  }
}

// Unobserved on the text screen, a clear is refused as an observed one is.
TEST(Unobserved, AClearOnTheTextScreenIsRefused) {
  Rig direct(false, 0);
  std::ostringstream errors;
  EXPECT_EQ(run_program([](Session& s) { s.clear_screen(); }, direct.session, "test", errors), 1);
  EXPECT_NE(errors.str().find("clear_screen: called while the text screen is shown"),
            std::string::npos)
      << errors.str();
}

// Unobserved, a text is told to the display a row's run at a time; observed, a character at a
// time. Either way the same cells, pixels and cursor, and the display told of every cell.
TEST(Unobserved, TextIsToldARunARow) {
  const std::string long_text(100, 'x'), row_text(80, 'y');
  struct Case {
    const char* name;
    int mode;
    std::function<void(Session&)> print;
    int runs;  // unobserved
  };
  const Case cases[] = {
      {"a short text", 12, [](Session& s) { s.print_text("abc"); }, 1},
      {"a whole row", 12, [&](Session& s) { s.print_text(row_text); }, 1},
      {"longer than a row, from column 1", 12, [&](Session& s) { s.print_text(long_text); }, 2},
      {"past the rest of the row", 0,
       [&](Session& s) {
         s.print_text(std::string(70, 'a'));
         s.print_text("0123456789abc");
       },
       2},
      {"to the foot of the screen, scrolling", 9,
       [&](Session& s) {
         for (int i = 0; i < 30; ++i)
           s.print_number(static_cast<float>(i) * 1000.5f), s.print_text(long_text);
       },
       90},
  };
  for (const Case& c : cases) {
    Rig observed(true, c.mode), direct(false, c.mode);
    c.print(observed.session);
    c.print(direct.session);
    EXPECT_EQ(direct.session.screen().image(), observed.session.screen().image()) << c.name;
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(direct.session.screen().row_text(row), observed.session.screen().row_text(row))
          << c.name << " row " << row;
    EXPECT_EQ(direct.display.cursor, observed.display.cursor) << c.name;
    EXPECT_EQ(direct.display.cells_told, observed.display.cells_told) << c.name;
    EXPECT_EQ(direct.display.runs, c.runs) << c.name;
  }
}

// An observer that writes no trace is spared the argument text.
TEST(Unobserved, AnObserverWithoutTextGetsTheCallsAlone) {
  struct Bare : TraceCollector {
    bool wants_arguments() const override { return false; }
  } bare;
  Rig rig(false);
  rig.session.set_observer(&bare);
  rig.session.set_pixel(1.5f, 2, 3);
  rig.session.print_text("a");
  rig.session.random_unit();
  ASSERT_EQ(bare.lines.size(), 3u);
  EXPECT_EQ(bare.lines[0], "0 set_pixel");
  EXPECT_EQ(bare.lines[1], "0 print_text");
  EXPECT_EQ(bare.lines[2].rfind("0 random_unit = 0.", 0), 0u) << bare.lines[2];
}

}  // namespace
}  // namespace sixteen
