// The console, clock, sound and random services on the in-memory back end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness.hpp"

namespace sixteen {
namespace {

using sixteen::testing::Harness;
using sixteen::testing::TraceCollector;

std::vector<Key> keys_of(std::string_view script) {
  memory::KeyScript parsed = memory::parse_key_script(script);
  EXPECT_EQ(parsed.error, "");
  return parsed.keys;
}

// Port doubles that log, in order, what the services ask of them.
class LoggingDisplay : public memory::NullDisplay {
 public:
  explicit LoggingDisplay(std::vector<std::string>& log) : log_(log) {}
  void mode_changed(const Screen& screen) override {
    NullDisplay::mode_changed(screen);
    log_.push_back("mode " + std::to_string(screen.mode().mode));
  }
  void text_scrolled(const Screen&, int first_row, int last_row) override {
    log_.push_back("scroll " + std::to_string(first_row) + "-" + std::to_string(last_row));
  }

 private:
  std::vector<std::string>& log_;
};

class LoggingSpeaker : public memory::RecordingSpeaker {
 public:
  LoggingSpeaker(std::vector<std::string>& log, Clock& clock)
      : RecordingSpeaker(clock), log_(log) {}
  void queue_tone(double frequency_hz, double seconds) override {
    RecordingSpeaker::queue_tone(frequency_hz, seconds);
    log_.push_back("tone");
  }
  void wait_until_drained() override { log_.push_back("drain"); }
  void silence() override { log_.push_back("silence"); }

 private:
  std::vector<std::string>& log_;
};

// Keys of a script; before handing out each key it calls `on_wait`, which may look at the
// screen as the waiting program shows it.
class WatchedKeyboard : public Keyboard {
 public:
  explicit WatchedKeyboard(std::vector<Key> keys) : keys_(std::move(keys)) {}
  Key next_key() override {
    if (on_wait) on_wait();
    return next_ < keys_.size() ? keys_[next_++] : Key{KeyKind::end_of_input, 0};
  }
  std::function<void()> on_wait;

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

// A session whose ports log what they are asked, with keys given as Key values.
struct Rig {
  explicit Rig(std::vector<Key> keys = {}, SessionOptions options = {}, std::uint32_t tick = 0)
      : keyboard(std::move(keys)),
        clock(tick),
        session({display, keyboard, clock, speaker}, options) {
    session.set_observer(&trace);
  }
  int run(const std::function<void(Session&)>& routine) {
    return run_program(routine, session, "test", errors);
  }

  std::vector<std::string> log;
  LoggingDisplay display{log};
  WatchedKeyboard keyboard;
  memory::VirtualClock clock;
  LoggingSpeaker speaker{log, clock};
  Session session;
  TraceCollector trace;
  std::ostringstream errors;
};

std::string row(const Session& s, int r) { return s.screen().row_text(r); }

std::pair<int, int> cursor(const Session& s) { return {s.cursor_row(), s.cursor_column()}; }

// Rows 1..rows of the text grid.
std::vector<std::string> rows(const Session& s) {
  std::vector<std::string> out;
  for (int r = 1; r <= s.screen().mode().rows; ++r) out.push_back(row(s, r));
  return out;
}

// ---- texts and numbers at the cursor ---------------------------------------------------------

TEST(PrintText, WritesAtTheCursorInLightGreyOnBlack) {
  Harness h("", 0, {5, 10});
  Session& s = h.session;
  EXPECT_EQ(cursor(s), std::make_pair(5, 10));
  s.print_text("AB");
  s.print_text("CD");
  EXPECT_EQ(row(s, 5), std::string(9, ' ') + "ABCD");
  EXPECT_EQ(cursor(s), std::make_pair(5, 14));
  const std::vector<std::uint8_t> image = s.screen().image();
  EXPECT_EQ(std::set<std::uint8_t>(image.begin(), image.end()), (std::set<std::uint8_t>{0, 7}));
  s.print_text("");
  EXPECT_EQ(cursor(s), std::make_pair(5, 14));
}

TEST(PrintText, StartUpCursorIsKeptOnTheTextScreen) {
  for (auto [given, kept] : {std::pair{SessionOptions{0, 0}, std::pair{1, 1}},
                             std::pair{SessionOptions{99, 99}, std::pair{25, 80}},
                             std::pair{SessionOptions{25, 80}, std::pair{25, 80}}}) {
    Harness h("", 0, given);
    EXPECT_EQ(cursor(h.session), kept);
  }
}

// From column 75 the rest of the line is 6 cells.
TEST(PrintText, TextLongerThanTheRestOfTheLineStartsOnTheNext) {
  struct Case {
    std::string text;
    std::vector<std::string> rows;
    std::pair<int, int> cursor;
  };
  const std::string x74(74, 'x');
  for (const Case& c : {
           Case{"ABCDE", {x74 + "ABCDE", ""}, {1, 80}},
           Case{"ABCDEF", {x74 + "ABCDEF", ""}, {2, 1}},  // past the last column: next line
           Case{"ABCDEFG", {x74, "ABCDEFG"}, {2, 8}},
       }) {
    SCOPED_TRACE(c.text);
    Harness h;
    h.session.print_text(x74);
    h.session.print_text(c.text);
    EXPECT_EQ(row(h.session, 1), c.rows[0]);
    EXPECT_EQ(row(h.session, 2), c.rows[1]);
    EXPECT_EQ(cursor(h.session), c.cursor);
  }
}

// At column 1 the text cannot fit any better on the next line: it wraps where it is.
TEST(PrintText, TextWiderThanTheScreenWrapsFromColumnOne) {
  Harness h;
  const std::string text = std::string(80, 'a') + std::string(20, 'b');
  h.session.print_text(text);
  EXPECT_EQ(row(h.session, 1), std::string(80, 'a'));
  EXPECT_EQ(row(h.session, 2), std::string(20, 'b'));
  EXPECT_EQ(cursor(h.session), std::make_pair(2, 21));
}

TEST(PrintNumber, WritesSignDigitsAndABlank) {
  Harness h;
  Session& s = h.session;
  s.print_number(7);
  s.print_number(-7);
  s.print_number(0);
  s.print_number(0.5L);
  EXPECT_EQ(row(s, 1), " 7 -7  0  0.5");
  EXPECT_EQ(cursor(s), std::make_pair(1, 15));
  EXPECT_EQ(h.trace.lines, (std::vector<std::string>{"0 print_number 7", "0 print_number -7",
                                                     "0 print_number 0", "0 print_number 0.5"}));
}

// " 7 " fits in the last 3 cells; " 12 " does not and starts on the next line.
TEST(PrintNumber, NumberLongerThanTheRestOfTheLineStartsOnTheNext) {
  Harness h;
  Session& s = h.session;
  s.print_text(std::string(77, '.'));
  s.print_number(7);
  EXPECT_EQ(row(s, 1), std::string(77, '.') + " 7");
  EXPECT_EQ(cursor(s), std::make_pair(2, 1));
  s.print_text(std::string(77, '.'));
  s.print_number(12);
  EXPECT_EQ(row(s, 2), std::string(77, '.'));
  EXPECT_EQ(row(s, 3), " 12");
}

// ---- end_line and scrolling ----------------------------------------------------------------

TEST(EndLine, GoesToColumnOneOfTheNextRow) {
  Rig r({}, {23, 40});
  Session& s = r.session;
  s.print_text("here");
  s.end_line();
  EXPECT_EQ(cursor(s), std::make_pair(24, 1));
  EXPECT_EQ(row(s, 23), std::string(39, ' ') + "here");
  EXPECT_EQ(r.log, std::vector<std::string>{});  // nothing scrolled yet
  EXPECT_EQ(r.trace.lines.back(), "0 end_line");
}

// Rows 1-24 scroll and row 24 is blanked; row 25 keeps what it shows.
TEST(EndLine, TextScreenScrollsRowsOneTo24) {
  Rig r;
  Session& s = r.session;
  for (int i = 1; i <= 30; ++i) {
    s.print_text(std::string("L").append(std::to_string(i)));
    s.end_line();
  }
  std::vector<std::string> expected;
  for (int i = 8; i <= 30; ++i) expected.push_back(std::string("L").append(std::to_string(i)));
  expected.push_back("");  // row 24
  expected.push_back("");  // row 25, never written
  EXPECT_EQ(rows(s), expected);
  EXPECT_EQ(cursor(s), std::make_pair(24, 1));
  EXPECT_EQ(r.log, std::vector<std::string>(7, "scroll 1-24"));
}

// Started on row 25, the program writes its first line there; later lines scroll above it.
TEST(EndLine, FirstLineOnRow25StaysWhileLaterLinesScroll) {
  Rig r({}, {25, 1});
  Session& s = r.session;
  s.print_text("first");
  s.end_line();
  EXPECT_EQ(cursor(s), std::make_pair(24, 1));
  for (int i = 1; i <= 26; ++i) {
    s.print_text(std::string("L").append(std::to_string(i)));
    s.end_line();
  }
  EXPECT_EQ(row(s, 25), "first");
  EXPECT_EQ(row(s, 24), "");
  EXPECT_EQ(row(s, 23), "L26");
  EXPECT_EQ(row(s, 1), "L4");
  EXPECT_EQ(cursor(s), std::make_pair(24, 1));
  // A line that runs past the last column of row 24 scrolls too, and row 25 still stays.
  s.print_text(std::string(80, 'z'));
  EXPECT_EQ(row(s, 23), std::string(80, 'z'));
  EXPECT_EQ(row(s, 25), "first");
  EXPECT_EQ(cursor(s), std::make_pair(24, 1));
}

// On a graphics screen rows 1-25 scroll by one cell height and row 25 is filled with colour 0;
// in mode 12 the rows below 25 are left as they are.
TEST(EndLine, GraphicsScreenScrollsRowsOneTo25) {
  for (int mode : {7, 9, 12}) {
    SCOPED_TRACE(mode);
    Rig r;
    Session& s = r.session;
    s.set_screen_mode(mode);
    const ModeInfo& m = s.screen().mode();
    for (int y = 0; y < m.height; ++y) s.draw_line(0, y, m.width - 1, y, 1 + y % 15);
    const std::vector<std::uint8_t> before(s.screen().pixels().begin(), s.screen().pixels().end());
    for (int i = 1; i <= 23; ++i) s.end_line();
    ASSERT_EQ(cursor(s), std::make_pair(24, 1));
    ASSERT_EQ(std::vector<std::uint8_t>(s.screen().pixels().begin(), s.screen().pixels().end()),
              before);
    s.end_line();
    EXPECT_EQ(cursor(s), std::make_pair(24, 1));
    const int cell = m.cell_height, row25_end = 25 * cell;
    const std::span<const std::uint8_t> after = s.screen().pixels();
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x) {
        const auto i = static_cast<std::size_t>(y * m.width + x);
        int expected = before[i];
        if (y < row25_end - cell) expected = before[i + static_cast<std::size_t>(cell * m.width)];
        else if (y < row25_end) expected = 0;
        ASSERT_EQ(after[i], expected) << x << "," << y;
      }
    EXPECT_EQ(r.log.back(), "scroll 1-25");
  }
}

TEST(EndLine, TextScrollsOnAGraphicsScreen) {
  Harness h;
  Session& s = h.session;
  s.set_screen_mode(12);
  for (int i = 1; i <= 26; ++i) {
    s.print_text(std::string("L").append(std::to_string(i)));
    s.end_line();
  }
  EXPECT_EQ(row(s, 1), "L4");
  EXPECT_EQ(row(s, 23), "L26");
  EXPECT_EQ(row(s, 24), "");
  // The scrolled glyphs went with their cells: the top-left cell shows the "L" of L4.
  Harness reference;
  reference.session.set_screen_mode(12);
  reference.session.print_text("L4");
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(s.screen().pixel(x, y), reference.session.screen().pixel(x, y)) << x << "," << y;
}

// ---- input_number ----------------------------------------------------------------------------

TEST(InputNumber, PromptQuestionMarkEchoAndEndLine) {
  Harness h("42{enter}");
  Session& s = h.session;
  s.print_text("before ");
  EXPECT_EQ(s.input_number("exit"), 42);
  EXPECT_EQ(row(s, 1), "before exit? 42");
  EXPECT_EQ(cursor(s), std::make_pair(2, 1));
  EXPECT_EQ(h.trace.lines.back(), "0 input_number \"exit\" = 42");
}

// The prompt and "? " are one text: when they do not fit in the rest of the line they start
// on the next.
TEST(InputNumber, PromptThatDoesNotFitStartsOnTheNextLine) {
  struct Case {
    int column;
    std::string row1, row2;
  };
  for (const Case& c : {Case{75, std::string(74, ' ') + "exit?", "1"}, Case{76, "", "exit? 1"}}) {
    SCOPED_TRACE(c.column);
    Harness h("1{enter}", 0, {1, c.column});
    EXPECT_EQ(h.session.input_number("exit"), 1);
    EXPECT_EQ(row(h.session, 1), c.row1);
    EXPECT_EQ(row(h.session, 2), c.row2);
  }
}

TEST(InputNumber, EditingKeys) {
  struct Case {
    std::string_view keys;
    float value;
    std::string_view shown;
  };
  for (const Case& c : {
           Case{"{enter}", 0, "?"},
           Case{"12{backspace}3{enter}", 13, "? 13"},
           Case{"12{left}3{enter}", 13, "? 13"},
           Case{"123{backspace}{backspace}{enter}", 1, "? 1"},  // cells blanked
           Case{"123{left}{backspace}{enter}", 1, "? 1"},
           Case{"12{esc}45{enter}", 45, "? 45"},
           Case{"12 34{esc}{enter}", 0, "?"},
           Case{"{backspace}{left}{esc}7{enter}", 7, "? 7"},  // nothing to remove
           Case{"1{backspace}{backspace}2{enter}", 2, "? 2"},
           Case{"-.5e1{enter}", -5, "? -.5e1"},
           Case{"&HFFFF{enter}", -1, "? &HFFFF"},
           Case{"{{{enter}", 0, "? {"},
       }) {
    SCOPED_TRACE(c.keys);
    Harness h(c.keys);
    EXPECT_EQ(h.session.input_number(""), c.value);
    EXPECT_EQ(row(h.session, 1), c.shown);
    EXPECT_EQ(row(h.session, 2), "");
    EXPECT_EQ(cursor(h.session), std::make_pair(2, 1));
  }
}

TEST(InputNumber, OtherKeysAreIgnored) {
  Rig r({{KeyKind::character, '1'},
         {KeyKind::other, 0},
         {KeyKind::character, 31},
         {KeyKind::character, 127},
         {KeyKind::character, 200},
         {KeyKind::other, 'x'},
         {KeyKind::character, '2'},
         {KeyKind::enter, 0}});
  EXPECT_EQ(r.session.input_number("n"), 12);
  EXPECT_EQ(row(r.session, 1), "n? 12");
}

// Ctrl+D in a terminal: the end of the input on an empty line, else ignored as other keys are.
TEST(InputNumber, EndOfFileCharacterEndsTheInputOnAnEmptyLineOnly) {
  const Key end_of_file{KeyKind::end_of_file, 0};
  Rig r({{KeyKind::character, '1'},
         end_of_file,
         {KeyKind::character, '2'},
         {KeyKind::enter, 0},
         {KeyKind::character, '3'},
         {KeyKind::backspace, 0},
         end_of_file,
         {KeyKind::character, '4'},
         {KeyKind::enter, 0}});
  EXPECT_EQ(r.run([](Session& s) {
    s.print_number(s.input_number("a"));
    s.print_number(s.input_number("b"));
    s.input_number("c");
    ADD_FAILURE() << "the program went on";
  }),
            0);
  EXPECT_EQ(r.trace.lines,
            (std::vector<std::string>{"0 input_number \"a\" = 12", "0 print_number 12",
                                      "0 input_number \"b\" = 0", "0 print_number 0",
                                      "0 input_number \"c\""}));
  EXPECT_EQ(rows(r.session)[0], "a? 12");
  EXPECT_EQ(rows(r.session)[1], " 12 b?");
}

// 254 blanks and "1" fill the line; the "2" after them is dropped, and after a Backspace
// there is room again.
TEST(InputNumber, AtMost255Characters) {
  const std::string blanks(254, ' ');
  for (auto [tail, value] : {std::pair{std::string("12{enter}"), 1.0f},
                             std::pair{std::string("123{backspace}7{enter}"), 7.0f}}) {
    SCOPED_TRACE(tail);
    Harness h(blanks + tail);
    Session& s = h.session;
    EXPECT_EQ(s.input_number(""), value);
    // "? " and 255 characters take three full rows and 17 cells of the fourth.
    EXPECT_EQ(row(s, 4), std::string(16, ' ') + (value == 1 ? "1" : "7"));
    EXPECT_EQ(cursor(s), std::make_pair(5, 1));
  }
}

// Backspace goes back over the line end, to the cell where the character was written.
TEST(InputNumber, BackspaceAcrossTheLineEnd) {
  Harness h(std::string(78, '1') + "2{backspace}{backspace}3{enter}");
  Session& s = h.session;
  EXPECT_EQ(s.input_number(""), 0);  // more than 18 digits
  EXPECT_EQ(row(s, 1), "? " + std::string(77, '1') + "3");
  EXPECT_EQ(row(s, 2), "");
  EXPECT_EQ(cursor(s), std::make_pair(3, 1));
}

// The line wrapped from row 24 scrolled up; Backspace still finds its cells.
TEST(InputNumber, BackspaceAfterTheLineScrolled) {
  Harness h(std::string(78, '1') + "2{backspace}{backspace}3{enter}", 0, {24, 1});
  Session& s = h.session;
  s.input_number("");
  EXPECT_EQ(row(s, 22), "? " + std::string(77, '1') + "3");
  EXPECT_EQ(row(s, 23), "");
  EXPECT_EQ(row(s, 24), "");
  EXPECT_EQ(cursor(s), std::make_pair(24, 1));
}

// While a key is awaited on a graphics screen the cursor cell shows every pixel XOR 15, and
// the rest of the screen is as the program left it; afterwards nothing of the cursor remains.
TEST(InputNumber, GraphicsCursorCellIsInvertedWhileAKeyIsAwaited) {
  for (int mode : {7, 9, 12}) {
    SCOPED_TRACE(mode);
    // The screen the program shows after `typed`, without a cursor.
    auto screen_after = [mode](std::string_view typed, bool ended) {
      Harness reference;
      Session& s = reference.session;
      s.set_screen_mode(mode);
      s.fill_box(0, 0, 1000, 1000, 5);
      s.print_text("? ");
      s.print_text(typed);
      if (ended) s.end_line();
      const std::span<const std::uint8_t> p = s.screen().pixels();
      return std::vector<std::uint8_t>(p.begin(), p.end());
    };
    Rig r(keys_of("7{backspace}8{enter}"));
    Session& s = r.session;
    s.set_screen_mode(mode);
    s.fill_box(0, 0, 1000, 1000, 5);
    const ModeInfo& m = s.screen().mode();
    struct Wait {
      std::pair<int, int> cursor;
      std::vector<std::uint8_t> pixels;
    };
    std::vector<Wait> waits;
    r.keyboard.on_wait = [&] {
      const std::span<const std::uint8_t> p = s.screen().pixels();
      waits.push_back({cursor(s), {p.begin(), p.end()}});
    };
    EXPECT_EQ(s.input_number(""), 8);
    const std::vector<std::pair<std::string_view, std::pair<int, int>>> expected = {
        {"", {1, 3}},
        {"7", {1, 4}},
        {" ", {1, 3}},
        {"8", {1, 4}}};  // a removed character leaves a blank
    ASSERT_EQ(waits.size(), expected.size());
    for (std::size_t w = 0; w < waits.size(); ++w) {
      SCOPED_TRACE(w);
      const auto [typed, at] = expected[w];
      EXPECT_EQ(waits[w].cursor, at);
      std::vector<std::uint8_t> shown = screen_after(typed, false);
      for (int y = (at.first - 1) * m.cell_height; y < at.first * m.cell_height; ++y)
        for (int x = (at.second - 1) * 8; x < at.second * 8; ++x)
          shown[static_cast<std::size_t>(y * m.width + x)] ^= 15;
      EXPECT_EQ(waits[w].pixels, shown);
    }
    const std::span<const std::uint8_t> p = s.screen().pixels();
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.end()), screen_after("8", true));
  }
}

TEST(InputNumber, TextScreenShowsNoInvertedCell) {
  Rig r(keys_of("5{enter}"));
  Session& s = r.session;
  s.print_text("abc");
  std::vector<std::vector<std::uint8_t>> seen;
  r.keyboard.on_wait = [&] { seen.push_back(s.screen().image()); };
  s.input_number("");
  ASSERT_EQ(seen.size(), 2u);
  Harness reference;
  reference.session.print_text("abc? ");
  EXPECT_EQ(seen[0], reference.session.screen().image());
}

// A number too large for a Real: a short message on the next line, then the same prompt again.
TEST(InputNumber, TooLargeAsksAgain) {
  for (std::string_view typed : {"1E39", "-1E39", "&H10000"}) {
    SCOPED_TRACE(typed);
    Harness h(std::string(typed) + "{enter}5{enter}");
    Session& s = h.session;
    EXPECT_EQ(s.input_number("n"), 5);
    EXPECT_EQ(row(s, 1), "n? " + std::string(typed));
    EXPECT_EQ(row(s, 2), "number too large");
    EXPECT_EQ(row(s, 3), "n? 5");
    EXPECT_EQ(cursor(s), std::make_pair(4, 1));
    EXPECT_EQ(h.trace.lines, std::vector<std::string>{"0 input_number \"n\" = 5"});
  }
}

// The end of the scripted keys ends the line under way as Enter does; the next input ends the
// program with status 0 without showing its prompt.
TEST(InputNumber, EndOfKeysEndsTheLineThenTheProgram) {
  Harness h("12");
  EXPECT_EQ(h.run([](Session& s) {
    s.print_number(s.input_number("a"));
    s.end_line();
    s.input_number("b");
    s.print_text("never");
  }),
            0);
  EXPECT_EQ(h.errors.str(), "");
  EXPECT_EQ(h.trace.lines,
            (std::vector<std::string>{"0 input_number \"a\" = 12", "0 print_number 12",
                                      "0 end_line", "0 input_number \"b\""}));
  EXPECT_TRUE(h.trace.ended);
  EXPECT_EQ(h.trace.last_text[0], "a? 12");
  EXPECT_EQ(h.trace.last_text[1], " 12");
  EXPECT_EQ(h.trace.last_text[2], "");
}

TEST(InputNumber, EndOfKeysAfterANumberTooLarge) {
  Harness h("1E39");
  EXPECT_EQ(h.session.input_number(""), 0);
  EXPECT_EQ(rows(h.session)[0], "? 1E39");
  EXPECT_EQ(rows(h.session)[1], "number too large");
  EXPECT_EQ(rows(h.session)[2], "?");
  EXPECT_EQ(cursor(h.session), std::make_pair(4, 1));
}

TEST(InputNumber, NoKeysAtAll) {
  Harness h;
  EXPECT_EQ(h.run([](Session& s) {
    EXPECT_EQ(s.input_number("exit"), 0);
    s.input_number("exit");
    ADD_FAILURE() << "the program went on";
  }),
            0);
  EXPECT_EQ(h.trace.last_text[0], "exit?");
}

// ---- pause -----------------------------------------------------------------------------------

TEST(Pause, WaitsForTickChanges) {
  struct Case {
    long double seconds;
    std::uint64_t ticks;
  };
  for (const Case& c : {Case{0.05L, 1}, Case{0.25L, 5}, Case{2, 36}, Case{3, 55}, Case{0, 0},
                        Case{0.02L, 0}, Case{0.03L, 1}, Case{1, 18}, Case{86400, 1573040}}) {
    SCOPED_TRACE(static_cast<double>(c.seconds));
    Harness h;
    h.session.pause(c.seconds);
    EXPECT_EQ(h.clock.waited(), c.ticks);
    EXPECT_EQ(h.clock.ticks(), c.ticks % ticks_per_day);
  }
}

TEST(Pause, CountsTickChangesAcrossMidnight) {
  Harness h("", ticks_per_day - 2);
  h.session.pause(0.25L);
  EXPECT_EQ(h.clock.waited(), 5u);
  EXPECT_EQ(h.clock.ticks(), 3u);
}

// A clock whose waits wake `late` ticks past the boundary, as a throttled timer does, and a
// display whose present takes `present_ticks` ticks.
struct LateRig {
  struct Clock : memory::VirtualClock {
    using VirtualClock::VirtualClock;
    void wait_for_tick_change() override {
      for (std::uint32_t i = 0; i <= late; ++i) VirtualClock::wait_for_tick_change();
      ++waits;
    }
    std::uint32_t late = 0;
    int waits = 0;
  };
  struct Display : memory::NullDisplay {
    explicit Display(memory::VirtualClock& c) : clock(c) {}
    void present(const Screen&) override {
      for (std::uint32_t i = 0; i < present_ticks; ++i) clock.VirtualClock::wait_for_tick_change();
    }
    memory::VirtualClock& clock;
    std::uint32_t present_ticks = 0;
  };
  LateRig(std::uint32_t start, std::uint32_t late, std::uint32_t present_ticks) : clock(start) {
    clock.late = late;
    display.present_ticks = present_ticks;
  }
  Clock clock;
  Display display{clock};
  memory::ScriptKeyboard keyboard;
  memory::RecordingSpeaker speaker{clock};
  Session session{{display, keyboard, clock, speaker}};
};

// Every boundary passed since the call counts, midnight's wrap as one: pause ends at the first
// wake at or past its last boundary, and beep's tones come when each is due.
TEST(Pause, CountsTheBoundariesPassedSinceTheCall) {
  struct Case {
    std::uint32_t start, late, present_ticks;
    long double seconds;
    int waits;
    std::uint32_t end;
  };
  for (const Case& c :
       {Case{0, 2, 0, 0.25L, 2, 6}, Case{ticks_per_day - 2, 3, 0, 0.25L, 2, 6},
        Case{10, 0, 0, 0.25L, 5, 15}, Case{10, 4, 0, 0.25L, 1, 15}, Case{10, 99, 0, 1, 1, 110},
        Case{10, 0, 1, 0.25L, 4, 15}, Case{10, 0, 9, 0.25L, 0, 19}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.start << " late " << c.late << " present " << c.present_ticks);
    LateRig rig(c.start, c.late, c.present_ticks);
    rig.session.pause(c.seconds);
    EXPECT_EQ(rig.clock.waits, c.waits);
    EXPECT_EQ(rig.clock.ticks(), c.end % ticks_per_day);
  }
  LateRig rig(100, 4, 0);
  rig.session.beep(3);
  std::vector<std::uint32_t> ticks;
  for (const memory::Tone& tone : rig.speaker.tones()) ticks.push_back(tone.tick);
  EXPECT_EQ(ticks, (std::vector<std::uint32_t>{100, 110, 120}));
  EXPECT_EQ(rig.clock.ticks(), 125u);
}

TEST(Pause, OutsideZeroTo86400IsAnError) {
  for (long double seconds :
       {-0.01L, -1.0L, 86400.01L, 1e30L, std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN()}) {
    SCOPED_TRACE(static_cast<double>(seconds));
    Harness h;
    EXPECT_EQ(h.run([seconds](Session& s) {
      s.pause(seconds);
      ADD_FAILURE() << "the program went on";
    }),
              1);
    EXPECT_EQ(h.clock.waited(), 0u);
    EXPECT_EQ(h.errors.str().rfind("test: pause: ", 0), 0u) << h.errors.str();
    EXPECT_NE(h.errors.str().find("outside 0 to 86400"), std::string::npos) << h.errors.str();
  }
  Harness h;
  h.run([](Session& s) { s.pause(-1); });
  EXPECT_EQ(h.errors.str(), "test: pause: -1 seconds is outside 0 to 86400\n");
  EXPECT_EQ(h.trace.lines, std::vector<std::string>{"0 pause -1"});
}

// ---- beep ------------------------------------------------------------------------------------

TEST(Beep, TonesEightTicksApart) {
  struct Case {
    long double count;
    int tones;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{2.5L, 2}, Case{3.5L, 4},
                        Case{0.4L, 0}, Case{-0.4L, 0}}) {
    SCOPED_TRACE(static_cast<double>(c.count));
    Harness h("", 100);
    h.session.beep(c.count);
    ASSERT_EQ(h.speaker.tones().size(), static_cast<std::size_t>(c.tones));
    for (int i = 0; i < c.tones; ++i) {
      const memory::Tone& tone = h.speaker.tones()[static_cast<std::size_t>(i)];
      EXPECT_EQ(tone.tick, 100u + 8u * static_cast<unsigned>(i));
      EXPECT_NEAR(tone.frequency_hz, 799.7, 0.1);
      EXPECT_NEAR(tone.seconds, 0.247, 0.001);
    }
    EXPECT_EQ(h.clock.waited(), 8u * static_cast<unsigned>(c.tones));
  }
}

TEST(Beep, NegativeCountIsAnError) {
  Harness h;
  EXPECT_EQ(h.run([](Session& s) { s.beep(-1); }), 1);
  EXPECT_EQ(h.errors.str(), "test: beep: the count -1 is not 0 or more\n");
  EXPECT_TRUE(h.speaker.tones().empty());
  EXPECT_EQ(h.clock.waited(), 0u);
}

// ---- clock -----------------------------------------------------------------------------------

TEST(ClockSeconds, TicksTimesTheTickLength) {
  for (std::uint32_t tick : {0u, 1u, 18u, 19u, 65536u, 1000003u, ticks_per_day - 1}) {
    SCOPED_TRACE(tick);
    Harness h("", tick);
    const Real seconds = h.session.clock_seconds();
    EXPECT_EQ(seconds.stored(), static_cast<float>(tick * 0.05492549321979919L));
  }
  Harness h("", 1);
  h.session.pause(1);
  EXPECT_EQ(h.session.clock_seconds().stored(), static_cast<float>(19 * 0.05492549321979919L));
  EXPECT_EQ(h.trace.lines.back(), "19 clock_seconds = " + format_real(19 * 0.05492549321979919L));
}

// ---- random numbers --------------------------------------------------------------------------

std::vector<float> draws(Session& s, int n) {
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(s.random_unit().stored());
  return out;
}

TEST(RandomUnit, MultiplesOfTwoToTheMinus24InZeroToOne) {
  Harness h;
  const std::vector<float> values = draws(h.session, 20000);
  double sum = 0;
  for (float v : values) {
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    const double scaled = static_cast<double>(v) * 16777216.0;
    ASSERT_EQ(scaled, std::floor(scaled)) << v;
    sum += v;
  }
  EXPECT_NEAR(sum / static_cast<double>(values.size()), 0.5, 0.02);
  EXPECT_GT(std::set<float>(values.begin(), values.end()).size(), 19900u);
}

TEST(RandomUnit, SameFixedStartInEverySession) {
  Harness first, second;
  const std::vector<float> a = draws(first.session, 100);
  EXPECT_EQ(draws(second.session, 100), a);
  // Other services in between leave the sequence alone.
  Harness third("1{enter}");
  third.session.print_text("x");
  third.session.input_number("");
  third.session.pause(1);
  EXPECT_EQ(draws(third.session, 100), a);
}

TEST(SeedRandom, StateDependsOnlyOnTheRealValue) {
  auto seeded = [](long double seed, int skip = 0) {
    Harness h;
    draws(h.session, skip);
    h.session.seed_random(seed);
    return draws(h.session, 20);
  };
  EXPECT_EQ(seeded(5), seeded(5, 37));  // what came before does not matter
  EXPECT_EQ(seeded(-0.0L), seeded(0));
  EXPECT_EQ(seeded(7.00000001L), seeded(7));  // the same Real
  Harness fresh;
  const std::vector<float> start = draws(fresh.session, 20);
  std::set<std::vector<float>> sequences{start};
  for (long double seed : {0.0L, 1.0L, -1.0L, 0.5L, 2.0L, 1.0000001L, 1e10L, 123456.0L, 86399.9L})
    EXPECT_TRUE(sequences.insert(seeded(seed)).second) << static_cast<double>(seed);

  Harness h;
  h.session.seed_random(3);
  h.session.random_unit();
  EXPECT_EQ(h.trace.lines[0], "0 seed_random 3");
  EXPECT_EQ(h.trace.lines[1], "0 random_unit = " + format_real(seeded(3)[0]));
}

// ---- end_program -----------------------------------------------------------------------------

TEST(EndProgram, WaitsForTheTonesThenSilencesAndRestoresTheTextScreen) {
  Rig r;
  EXPECT_EQ(r.run([](Session& s) {
    s.set_screen_mode(12);
    s.print_text("picture");
    s.beep(2);
    s.end_program();
    ADD_FAILURE() << "end_program returned";
  }),
            0);
  EXPECT_EQ(r.log,
            (std::vector<std::string>{"mode 12", "tone", "tone", "drain", "silence", "mode 0"}));
  EXPECT_EQ(r.trace.lines.back(), "16 end_program");
  EXPECT_TRUE(r.trace.ended);
  EXPECT_EQ(r.trace.last_mode, 12);
  EXPECT_EQ(r.trace.last_text[0], "picture");
  const Session& s = r.session;
  EXPECT_EQ(s.screen().mode().mode, 0);
  EXPECT_EQ(rows(s), std::vector<std::string>(25, ""));
  EXPECT_EQ(cursor(s), std::make_pair(1, 1));
  EXPECT_EQ(r.errors.str(), "");
}

// A text program's lines stay: the text screen was never changed.
TEST(EndProgram, TextScreenIsLeftAsItIs) {
  Rig r({}, {10, 1});
  EXPECT_EQ(r.run([](Session& s) {
    s.print_text("kept");
    s.end_line();
    s.end_program();
  }),
            0);
  EXPECT_EQ(r.log, (std::vector<std::string>{"drain", "silence"}));
  EXPECT_EQ(row(r.session, 10), "kept");
  EXPECT_EQ(cursor(r.session), std::make_pair(11, 1));
  EXPECT_EQ(r.trace.lines,
            (std::vector<std::string>{"0 print_text \"kept\"", "0 end_line", "0 end_program"}));
}

// A routine that returns ends as end_program does, without a call of it in the trace.
TEST(EndProgram, RoutineThatReturns) {
  Rig r;
  EXPECT_EQ(r.run([](Session& s) { s.set_screen_mode(9); }), 0);
  EXPECT_EQ(r.log, (std::vector<std::string>{"mode 9", "drain", "silence", "mode 0"}));
  EXPECT_EQ(r.trace.lines, std::vector<std::string>{"0 set_screen_mode 9"});
  EXPECT_TRUE(r.trace.ended);
}

// ---- the platform asks the program to end -----------------------------------------------------

// Port doubles that play a platform which asks the program to end, from inside a port call.
struct EndingRig {
  struct Display : LoggingDisplay {
    using LoggingDisplay::LoggingDisplay;
    void mode_changed(const Screen& screen) override {
      LoggingDisplay::mode_changed(screen);
      if (on_mode) on_mode(screen);
    }
    void frame_changed(const Screen&) override {
      if (on_frame) on_frame();
    }
    std::function<void(const Screen&)> on_mode;
    std::function<void()> on_frame;
  };
  struct Clock : memory::VirtualClock {
    void wait_for_tick_change() override {
      VirtualClock::wait_for_tick_change();
      if (on_tick) on_tick();
    }
    std::function<void()> on_tick;
  };
  struct Speaker : LoggingSpeaker {
    using LoggingSpeaker::LoggingSpeaker;
    void wait_until_drained() override {
      LoggingSpeaker::wait_until_drained();
      if (on_drain) on_drain();
    }
    std::function<void()> on_drain;
  };

  EndingRig() { session.set_observer(&trace); }
  int run_for_test(const std::function<void(Session&)>& routine) {
    return run_program(routine, session, "test", errors);
  }

  std::vector<std::string> log;
  EndRequest end;
  Display display{log};
  WatchedKeyboard keyboard{{}};
  Clock clock;
  Speaker speaker{log, clock};
  Session session{{display, keyboard, clock, speaker, &end}};
  TraceCollector trace;
  std::ostringstream errors;
};

TEST(PlatformEnd, EndsTheProgramAsItsEndWithoutAwaitingTones) {
  const std::vector<std::string> graphics_ended{"mode 12", "silence", "mode 0"};
  struct Case {
    const char* name;
    std::function<void(EndingRig&)> platform;
    std::function<void(Session&)> program;
    int status;
    std::vector<std::string> log;
    std::string error;
  } cases[] = {
      {"window closed while drawing, tones queued",
       [](EndingRig& r) {
         r.display.on_frame = [&r, frames = 0]() mutable {
           if (++frames == 100) r.end.end(0);
         };
       },
       [](Session& s) {
         s.set_screen_mode(12);
         s.beep(3);
         for (;;) s.draw_circle(320, 240, 100);
       },
       0,
       {"mode 12", "tone", "tone", "tone", "silence", "mode 0"},
       ""},
      {"Ctrl+C at the prompt", [](EndingRig& r) { r.keyboard.on_wait = [&r] { r.end.end(130); }; },
       [](Session& s) {
         s.set_screen_mode(12);
         s.input_number("n");
       },
       130, graphics_ended, ""},
      {"window closed during a pause",
       [](EndingRig& r) {
         r.clock.on_tick = [&r] {
           if (r.clock.waited() == 3) r.end.end(0);
         };
       },
       [](Session& s) { s.pause(1000); },
       0,
       {"silence"},
       ""},
      {"Ctrl+C while the last tones play",
       [](EndingRig& r) { r.speaker.on_drain = [&r] { r.end.end(130); }; },
       [](Session& s) {
         s.beep(1);
         s.end_program();
       },
       130,
       {"tone", "drain", "silence"},
       ""},
      {"a window that cannot show the mode",
       [](EndingRig& r) {
         r.display.on_mode = [&r](const Screen& screen) {
           if (screen.mode().graphics())
             r.end.fault("the window cannot show the screen: no memory");
         };
       },
       [](Session& s) { s.set_screen_mode(12); }, 1, graphics_ended,
       "test: the window cannot show the screen: no memory\n"},
  };
  for (const Case& c : cases) {
    EndingRig r;
    c.platform(r);
    EXPECT_EQ(run_program(
                  [&](Session& s) {
                    c.program(s);
                    s.print_text("went on");
                  },
                  r.session, "test", r.errors),
              c.status)
        << c.name;
    EXPECT_EQ(r.log, c.log) << c.name;
    EXPECT_EQ(r.errors.str(), c.error) << c.name;
    EXPECT_TRUE(r.trace.ended) << c.name;
    EXPECT_EQ(r.trace.lines.back().find("print_text"), std::string::npos) << c.name;
    EXPECT_EQ(r.session.screen().mode().mode, 0) << c.name;
  }
}

// The call that learns of the end is the last: no drawing call goes on after it, and the screen
// is left without the editor's cursor.
TEST(PlatformEnd, TheCallThatLearnsOfItIsTheLast) {
  EndingRig r;
  r.display.on_frame = [&r, frames = 0]() mutable {
    if (++frames == 10) r.end.end(0);
  };
  EXPECT_EQ(r.run_for_test([](Session& s) {
    s.set_screen_mode(12);
    for (;;) s.set_pixel(1, 1, 15);
  }),
            0);
  EXPECT_EQ(r.trace.lines.size(), 11u);

  EndingRig typed;
  typed.keyboard.on_wait = [&typed] { typed.end.end(130); };
  EXPECT_EQ(typed.run_for_test([](Session& s) {
    s.set_screen_mode(12);
    s.input_number("");
  }),
            130);
  Screen expected;
  expected.set_mode(*find_mode(12));
  expected.put_char(1, 1, '?');
  EXPECT_EQ(typed.trace.last_image, expected.image()) << "the cursor was left inverted";
}

// ---- the trace -------------------------------------------------------------------------------

TEST(Trace, FormatReal) {
  for (auto [value, text] :
       {std::pair{319.0L, "319"}, std::pair{0.05L, "0.05"}, std::pair{318.5L, "318.5"},
        std::pair{-7.0L, "-7"}, std::pair{0.0L, "0"}, std::pair{0.1L, "0.1"},
        std::pair{1.0L / 3, "0.33333334"}, std::pair{16777217.0L, "16777216"},
        std::pair{1.5e-7L, "1.5e-07"}, std::pair{1e20L, "1e+20"}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(format_real(value), text);
  }
}

TEST(Trace, LineFormat) {
  EXPECT_EQ(trace_line({5, "pause", " 2", std::nullopt}), "5 pause 2");
  EXPECT_EQ(trace_line({0, "end_line", "", std::nullopt}), "0 end_line");
  EXPECT_EQ(trace_line({7, "input_number", " \"x\"", Real(0.25L)}), "7 input_number \"x\" = 0.25");
}

TEST(Trace, ArgumentsAsTheServicesReceivedThem) {
  Harness h("3{enter}", 42);
  Session& s = h.session;
  s.set_screen_mode(12);
  s.set_pixel(1, 2);
  s.draw_line(0.05L, 318.5L, -7, 319, 4);
  s.print_text("say \"hi\" \\ ok");
  s.print_text("\x8f\xe0\xa8\xa2\xa5\xe2");
  s.print_number(1.0L / 3);
  s.input_number("a \"b\"");
  s.pause(0.25L);
  s.clock_seconds();
  EXPECT_EQ(h.trace.lines, (std::vector<std::string>{
                               "42 set_screen_mode 12",
                               "42 set_pixel 1 2 -",
                               "42 draw_line 0.05 318.5 -7 319 4",
                               "42 print_text \"say \\\"hi\\\" \\\\ ok\"",
                               "42 print_text \"Привет\"",
                               "42 print_number 0.33333334",
                               "42 input_number \"a \\\"b\\\"\" = 3",
                               "42 pause 0.25",
                               "47 clock_seconds = " + format_real(47 * 0.05492549321979919L),
                           }));
}

}  // namespace
}  // namespace sixteen
