// The graphics screen services on the in-memory back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "services/graphics/font.hpp"
#include "services/graphics/reach.hpp"
#include "tests/harness.hpp"

namespace sixteen {
namespace {

using sixteen::testing::Harness;
using Point = std::pair<int, int>;  // x, y
using Pixels = std::set<Point>;

// NaN compares unequal to everything, itself included, so a range test written as "outside if
// below or above" lets it through. The tests pass it as a coordinate, radius, count and mode
// number for that reason.
constexpr long double nan_value = std::numeric_limits<long double>::quiet_NaN();
constexpr long double infinity = std::numeric_limits<long double>::infinity();

// The pixels of a screen that are not black.
Pixels lit(const Screen& screen) {
  // The index runs along the rows, so on a 640-wide screen index 1283 becomes (3, 2). Colour 0
  // counts as unlit: a figure drawn in black cannot be seen here, only the hole it leaves in
  // something brighter.
  Pixels out;
  const std::span<const std::uint8_t> pixels = screen.pixels();
  const auto width = static_cast<std::size_t>(screen.mode().width);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] != 0) out.insert({static_cast<int>(i % width), static_cast<int>(i / width)});
  return out;
}

// Both ends are included, so row_of(7, 1, 5) holds five pixels; a start beyond the end gives an
// empty set.
Pixels row_of(int y, int from_x, int to_x) {
  Pixels out;
  for (int x = from_x; x <= to_x; ++x) out.insert({x, y});
  return out;
}

Pixels column_of(int x, int from_y, int to_y) {
  Pixels out;
  for (int y = from_y; y <= to_y; ++y) out.insert({x, y});
  return out;
}

// The first set is taken by value, so the caller's own stays as it was. Pixels in both sets, such
// as the corners of a box, are kept once.
Pixels joined(Pixels a, const Pixels& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// A session already switched to a graphics mode, for drawing and looking at the result.
struct Canvas {
  // The mode is set in the constructor's body, after h and s have been initialised.
  explicit Canvas(int mode) { s.set_screen_mode(mode); }
  const Screen& screen() const { return s.screen(); }
  // The qualified name is needed because inside Canvas the plain name lit finds this member and
  // not the free function.
  Pixels lit() const { return sixteen::lit(screen()); }
  int at(int x, int y) const { return screen().pixel(x, y); }

  // h must stay declared before s: members are initialised in the order of declaration, and s
  // refers to the session inside h.
  Harness h;
  Session& s = h.session;
};

// ---- Real ----------------------------------------------------------------------------------

TEST(Real, StoresSinglePrecision) {
  static_assert(sizeof(Real) == sizeof(float));
  EXPECT_EQ(Real().stored(), 0.0f);
  // Both sides are the float nearest to 0.1. Widened again on the next line it differs from 0.1L,
  // as the digits lost on storing do not come back.
  EXPECT_EQ(Real(0.1L).stored(), 0.1f);
  EXPECT_NE(static_cast<long double>(Real(0.1L)), 0.1L);
  // Floats between 4 and 8 lie about 0.0000005 apart, so the extra 0.00000001 is lost.
  EXPECT_EQ(Real(7.00000001L).stored(), 7.0f);
  EXPECT_EQ(Real(16777217.0L).stored(), 16777216.0f);  // 2^24 + 1 has no single-precision form
  EXPECT_EQ(Real(19999).stored(), 19999.0f);
  EXPECT_EQ(Real(-19999).stored(), -19999.0f);
}

TEST(Real, ExpressionsAreRoundedOnceWhenStored) {
  const Real big = 16777216, one = 1;
  // Summed in single precision, each step would fall back to 2^24.
  const Real sum = big + one + one;
  // Floats are 2 apart from 2^24 on, so 16777218 can be stored exactly once the sum has been
  // formed in the wider type.
  EXPECT_EQ(sum.stored(), 16777218.0f);

  // The intermediate 1e60 lies far outside single precision.
  const Real huge = 1e30L;
  // In single precision the product would overflow to infinity and dividing would not bring it
  // back; in Extended the quotient returns to a value that rounds to the same float.
  const Real back = huge * huge / huge;
  EXPECT_EQ(back.stored(), huge.stored());

  // The assertion below holds the operators to returning Extended. Were they to return Real, each
  // step of a longer expression would be rounded and the two checks above would fail.
  const Real third = Real(1) / Real(3);
  EXPECT_EQ(third.stored(), 1.0f / 3.0f);
  static_assert(std::is_same_v<decltype(Real(1) / Real(3)), Extended>);
}

TEST(Real, WholePartIsTheFloor) {
  // Halves too, which rounding to the even neighbour would take the other way, and the largest
  // number below 1.
  const Extended below_one = 1 - std::numeric_limits<Extended>::epsilon() / 2;
  // The negative values tell the floor from cutting off the fraction: -0.5 must give -1 and -2.5
  // must give -3, where truncation gives 0 and -2. Even -1e-30 goes down to -1.
  for (Extended x :
       {2.7, -0.5, -3.0, 2.5, -2.5, 3.5, -0.3, 0.3, 0.0, -0.0, 16777217.0, -1e30, 1e-30, -1e-30})
    EXPECT_EQ(whole_part(x), std::floor(x)) << static_cast<double>(x);
  // Half of epsilon is the spacing just below 1, so below_one is the last value before 1. Adding
  // to it or rounding it on the way could easily tip it over to 1.
  EXPECT_EQ(whole_part(below_one), 0);
  EXPECT_EQ(whole_part(-below_one), -1);
  // -0.0 and 0.0 compare equal, so the comparison in the loop cannot see the sign of a zero;
  // signbit can.
  EXPECT_TRUE(std::signbit(whole_part(-0.0)));
  EXPECT_TRUE(std::isnan(whole_part(std::numeric_limits<Extended>::quiet_NaN())));
  EXPECT_EQ(whole_part(-std::numeric_limits<Extended>::infinity()),
            -std::numeric_limits<Extended>::infinity());
}

// ---- Modes ---------------------------------------------------------------------------------

struct ModeCase {
  // The text grid fills the pixels exactly: cells are 8 pixels wide, and rows times cell_height is
  // the height, as in 25 x 14 = 350 for mode 9. A new row in the table must keep to this, as the
  // text tests rely on it.
  int mode, width, height, columns, rows, cell_height;
  float aspect;
};
constexpr ModeCase mode_cases[] = {
    {7, 320, 200, 40, 25, 8, 0.8333333f},
    {9, 640, 350, 80, 25, 14, 0.73f},
    {12, 640, 480, 80, 30, 16, 1.0f},
};

TEST(Modes, PixelsTextGridAndCircleAspect) {
  // With float on both sides the aspect can be compared exactly below; a double 0.73 would differ
  // from 0.73f.
  static_assert(std::is_same_v<decltype(ModeInfo::circle_aspect), float>);
  for (const ModeCase& m : mode_cases) {
    SCOPED_TRACE(m.mode);
    Canvas c(m.mode);
    const ModeInfo& info = c.screen().mode();
    EXPECT_EQ(info.mode, m.mode);
    EXPECT_TRUE(info.graphics());
    EXPECT_EQ(info.width, m.width);
    EXPECT_EQ(info.height, m.height);
    EXPECT_EQ(c.screen().pixels().size(), static_cast<std::size_t>(m.width * m.height));
    EXPECT_EQ(info.columns, m.columns);
    EXPECT_EQ(info.rows, m.rows);
    EXPECT_EQ(info.cell_height, m.cell_height);
    EXPECT_EQ(info.circle_aspect, m.aspect);
  }
}

TEST(Modes, ModeNumberIsRounded) {
  // Halves go to the even neighbour: 11.5 and 12.5 both give 12. Rounding halves up would turn
  // 12.5 into 13, which is not a mode.
  const std::pair<long double, int> cases[] = {
      {11.5L, 12}, {12.5L, 12}, {12.4L, 12}, {6.6L, 7}, {9.4L, 9}};
  for (auto [number, expected] : cases) {
    SCOPED_TRACE(static_cast<double>(number));
    Harness h;
    h.session.set_screen_mode(number);
    EXPECT_EQ(h.session.screen().mode().mode, expected);
  }
}

TEST(Modes, SetScreenModeClearsAndPutsTheCursorTopLeft) {
  for (const ModeCase& m : mode_cases) {
    SCOPED_TRACE(m.mode);
    Harness h("", 0, SessionOptions{12, 30});
    Session& s = h.session;
    s.set_screen_mode(m.mode);
    EXPECT_TRUE(lit(s.screen()).empty());
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_column(), 1);

    // The far corner lies beyond the largest mode, so clipping makes this one call colour the
    // whole screen in each of the three modes.
    s.fill_box(0, 0, 1000, 1000, 9);
    s.print_text("abc");
    s.end_line();
    s.print_text("de");
    // The reset checked below proves something only if the cursor has really left the top row
    // first.
    ASSERT_EQ(s.cursor_row(), 2);
    // The mode is the one already shown; setting it again must still clear the pixels, the text
    // and the cursor position and not be skipped as no change.
    s.set_screen_mode(m.mode);
    EXPECT_TRUE(lit(s.screen()).empty());
    EXPECT_EQ(s.screen().row_text(1), "");
    EXPECT_EQ(s.screen().row_text(2), "");
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(s.cursor_column(), 1);
  }
}

TEST(Modes, ClearScreenClearsAndPutsTheCursorTopLeft) {
  Canvas c(9);
  c.s.draw_circle(320, 175, 100, 14);
  // Two line ends bring the cursor to row 3, so the word stands below the first row and both the
  // row and its text have something to lose.
  c.s.end_line();
  c.s.end_line();
  c.s.print_text("word");
  ASSERT_EQ(c.s.cursor_row(), 3);
  c.s.clear_screen();
  EXPECT_TRUE(c.lit().empty());
  EXPECT_EQ(c.screen().row_text(3), "");
  EXPECT_EQ(c.s.cursor_row(), 1);
  EXPECT_EQ(c.s.cursor_column(), 1);
  // Clearing leaves the mode alone, unlike a failed call, which ends with the start-up screen.
  EXPECT_EQ(c.screen().mode().mode, 9);
}

// ---- Calls out of range --------------------------------------------------------------------

// Each message names the call, the value and what it may be.
TEST(ServiceErrors, NameTheCallTheValueAndTheRange) {
  struct Case {
    std::function<void(Session&)> call;
    const char* said;
  };
  // 86401 is the first whole number past the limit of pause. The NaN count must be refused
  // although it is not below 0 either, so the check has to ask for what is allowed.
  const Case cases[] = {
      {[](Session& s) { s.set_screen_mode(5); },
       "set_screen_mode: there is no graphics mode 5; the modes are 7, 9 and 12"},
      {[](Session& s) { s.draw_line(0, 0, 5, 5, 16); },
       "draw_line: called while the text screen is shown; set_screen_mode 7, 9 or 12 first"},
      {[](Session& s) { s.pause(86401); }, "pause: 86401 seconds is outside 0 to 86400"},
      {[](Session& s) { s.beep(-2); }, "beep: the count -2 is not 0 or more"},
      {[](Session& s) { s.beep(std::numeric_limits<float>::quiet_NaN()); },
       "beep: the count nan is not 0 or more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Harness h;
    // run gives back 1 when a service ends the program; the message goes to the error stream
    // behind the program's name and ends with a line break.
    EXPECT_EQ(h.run(c.call), 1);
    EXPECT_EQ(h.errors.str(), std::string("test: ") + c.said + "\n");
  }
}

TEST(ServiceErrors, UnknownModeEndsTheProgram) {
  struct Case {
    long double mode;
    const char* shown;
  };
  // The message shows the number as it was passed, not as rounded: 6.4 rounds to 6 but is reported
  // as 6.4. 8 and 13 sit right beside real modes.
  const Case cases[] = {{0, "0"},     {5, "5"},      {8, "8"},         {13, "13"},
                        {-12, "-12"}, {6.4L, "6.4"}, {1e30L, "1e+30"}, {nan_value, "nan"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Harness h;
    bool went_on = false;
    const int status = h.run([&](Session& s) {
      // A valid mode comes first, so the failure happens on a graphics screen and the return to
      // mode 0 checked below is a real change.
      s.set_screen_mode(12);
      s.set_screen_mode(c.mode);
      went_on = true;
    });
    EXPECT_EQ(status, 1);
    // The flag stays false only if the failing call did not return to the program.
    EXPECT_FALSE(went_on);
    EXPECT_EQ(h.errors.str(), std::string("test: set_screen_mode: there is no graphics mode ") +
                                  c.shown + "; the modes are 7, 9 and 12\n");
    EXPECT_EQ(h.session.screen().mode().mode, 0);  // the start-up screen is back
    // The first line belongs to the valid call. The refused one is traced as well, with its
    // argument as it was passed.
    ASSERT_EQ(h.trace.lines.size(), 2u);
    EXPECT_EQ(h.trace.lines[1], std::string("0 set_screen_mode ") + c.shown);
  }
}

TEST(ServiceErrors, DrawingOnTheTextScreenEndsTheProgram) {
  struct Case {
    const char* service;
    std::function<void(Session&)> call;
  };
  const Case cases[] = {
      {"clear_screen", [](Session& s) { s.clear_screen(); }},
      {"set_pixel", [](Session& s) { s.set_pixel(1, 1, 15); }},
      {"draw_line", [](Session& s) { s.draw_line(0, 0, 5, 5); }},
      {"draw_box", [](Session& s) { s.draw_box(0, 0, 5, 5); }},
      {"fill_box", [](Session& s) { s.fill_box(0, 0, 5, 5, 2); }},
      {"draw_circle", [](Session& s) { s.draw_circle(50, 50, 10, 15); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    Harness h;
    bool went_on = false;
    const int status = h.run([&](Session& s) {
      c.call(s);
      went_on = true;
    });
    // The services must refuse before they draw, as the harness starts on the text screen and no
    // mode is set here.
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(went_on);
    EXPECT_EQ(h.errors.str(),
              std::string("test: ") + c.service +
                  ": called while the text screen is shown; set_screen_mode 7, 9 or 12 first\n");
    EXPECT_EQ(h.session.screen().mode().mode, 0);
    ASSERT_EQ(h.trace.lines.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the line begins with the service's name; the arguments after it are not compared.
    EXPECT_EQ(h.trace.lines[0].rfind(std::string("0 ") + c.service, 0), 0u) << h.trace.lines[0];
  }
}

// ---- Rounding and colours ------------------------------------------------------------------

TEST(Rounding, PointsRoundHalfToEvenAndOffScreenPointsDoNothing) {
  // No pixel means that the whole screen must stay black.
  struct Case {
    long double x, y;
    std::optional<Point> pixel;
  };
  // The bounds are applied after rounding: 639.4 becomes 639 and is drawn, while 639.5 becomes 640
  // and is not. On the other side -0.5 goes to the even 0 and is drawn, and -0.6 goes to -1.
  const Case cases[] = {
      {318.5L, 10, Point{318, 10}},    {317.5L, 10, Point{318, 10}},
      {0.5L, 0.5L, Point{0, 0}},       {1.5L, 2.5L, Point{2, 2}},
      {-0.5L, -0.5L, Point{0, 0}},     {639.4L, 479.4L, Point{639, 479}},
      {2.4999L, 3.5001L, Point{2, 4}}, {639.5L, 0, std::nullopt},
      {0, 479.5L, std::nullopt},       {-0.6L, 5, std::nullopt},
      {5, -1, std::nullopt},           {640, 0, std::nullopt},
      {0, 480, std::nullopt},          {1e30L, 0, std::nullopt},
      {-1e30L, -1e30L, std::nullopt},  {infinity, 3, std::nullopt},
      {nan_value, 3, std::nullopt},    {3, nan_value, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<double>(c.x) << ", " << static_cast<double>(c.y));
    Canvas canvas(12);
    canvas.s.set_pixel(c.x, c.y, 9);
    // Comparing the whole set of lit pixels also catches a stray pixel elsewhere, such as one
    // wrapped round into the next row.
    EXPECT_EQ(canvas.lit(), c.pixel ? Pixels{*c.pixel} : Pixels{});
  }
}

TEST(Rounding, ColourIsRoundedThenTakenModulo16) {
  struct Case {
    std::optional<long double> colour;
    int expected;
  };
  // The order matters: 15.5 rounds to 16 and so gives 0, not 15. The result is never negative: -17
  // gives 15, where the plain % of C++ would leave -1. An omitted colour means 15.
  const Case cases[] = {
      {std::nullopt, 15}, {0, 0},    {14, 14},   {15, 15},    {16, 0},     {17, 1},
      {-1, 15},           {-16, 0},  {-17, 15},  {15.5L, 0},  {14.5L, 14}, {13.5L, 14},
      {0.5L, 0},          {1.5L, 2}, {-0.4L, 0}, {-0.6L, 15}, {255, 15},   {1e9L, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour ? std::to_string(static_cast<double>(*c.colour)) : "none");
    Canvas canvas(12);
    // The background is 5, a colour no row expects, so a pixel set to black can be told from one
    // that was not set at all.
    canvas.s.fill_box(0, 0, 9, 9, 5);
    if (c.colour) {
      canvas.s.set_pixel(4, 4, Real(*c.colour));
    } else {
      canvas.s.set_pixel(4, 4);
    }
    EXPECT_EQ(canvas.at(4, 4), c.expected);
  }
}

TEST(Rounding, EveryFigureUsesTheColourRule) {
  struct Case {
    const char* figure;
    std::function<void(Session&, std::optional<Real>)> draw;
  };
  const Case cases[] = {
      {"set_pixel", [](Session& s, std::optional<Real> c) { s.set_pixel(10, 10, c); }},
      {"draw_line", [](Session& s, std::optional<Real> c) { s.draw_line(3, 4, 60, 30, c); }},
      {"draw_box", [](Session& s, std::optional<Real> c) { s.draw_box(3, 4, 60, 30, c); }},
      {"fill_box", [](Session& s, std::optional<Real> c) { s.fill_box(3, 4, 60, 30, c); }},
      {"draw_circle", [](Session& s, std::optional<Real> c) { s.draw_circle(100, 100, 40, c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.figure);
    // 17.5 rounds to the even 18 and so gives 2; 30 gives 14. None of these colours may come out
    // as 0, because lit would then find no pixels.
    const std::pair<std::optional<Real>, int> colours[] = {
        {Real(-1), 15}, {Real(17.5L), 2}, {Real(30), 14}, {std::nullopt, 15}};
    for (auto [colour, expected] : colours) {
      // The default colour of a circle is not held to 15 by this test.
      if (!colour && std::string(c.figure) == "draw_circle") continue;
      Canvas canvas(12);
      c.draw(canvas.s, colour);
      const Pixels pixels = canvas.lit();
      EXPECT_FALSE(pixels.empty());
      for (const auto& [x, y] : pixels) ASSERT_EQ(canvas.at(x, y), expected) << x << "," << y;
    }
  }
}

// ---- Lines ---------------------------------------------------------------------------------

TEST(Lines, PixelsOfShortLines) {
  struct Case {
    int x1, y1, x2, y2;
    Pixels expected;
  };
  // Tracing 0,0 to 4,1 with the value 2dy - dx: it starts at -2, so the first step is level to (1,
  // 0); then it is 0, so the next is diagonal to (2, 1); then it is -6 and -4, so the rest is
  // level. Starting from the smaller x makes both directions give the same pixels.
  const Case cases[] = {
      // Drawn from the end with the smaller x; a decision value of 0 takes the diagonal step.
      {2, 1, 0, 0, {{0, 0}, {1, 1}, {2, 1}}},
      {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
      {2, 0, 0, 1, {{0, 1}, {1, 0}, {2, 0}}},
      {0, 1, 2, 0, {{0, 1}, {1, 0}, {2, 0}}},
      {4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      // Steep
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {1, 3, 0, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {1, 0, 0, 3, {{0, 3}, {0, 2}, {1, 1}, {1, 0}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      // Horizontal, vertical, one point
      {5, 7, 1, 7, row_of(7, 1, 5)},
      {3, 9, 3, 2, column_of(3, 2, 9)},
      {4, 4, 4, 4, {{4, 4}}},
      {639, 479, 639, 479, {{639, 479}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
    Canvas canvas(12);
    canvas.s.draw_line(c.x1, c.y1, c.x2, c.y2, 15);
    EXPECT_EQ(canvas.lit(), c.expected);
  }
}

TEST(Lines, EndPointsAreRounded) {
  Canvas canvas(12);
  // Each coordinate is rounded to even by itself: 2.5 to 2, 0.5 to 0, 5.5 to 6 and 1.5 to 2.
  canvas.s.draw_line(2.5L, 0.5L, 5.5L, 1.5L, 15);  // (2, 0) to (6, 2)
  EXPECT_EQ(canvas.lit(), (Pixels{{2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}));
}

TEST(Lines, ClippedEndPointIsRoundedToTheNearestPixel) {
  // From (-1, 0) to (9, 7) the line meets x = 0 at y = 0.7: the new end is (0, 1), not (0, 0).
  Canvas canvas(12);
  // The line is then traced afresh from the new end (0, 1), so its pixels can differ from those of
  // the unclipped line: at x = 1 the true height is 1.4, which is nearest to row 1, but the trace
  // from (0, 1) is already in row 2.
  canvas.s.draw_line(-1, 0, 9, 7, 15);
  EXPECT_EQ(
      canvas.lit(),
      (Pixels{{0, 1}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 5}, {7, 6}, {8, 6}, {9, 7}}));
}

TEST(Lines, LineAcrossTheScreenFromFarOutside) {
  // y = 100 + x/3 meets every edge of the 640x480 screen on a whole pixel, so clipping changes
  // nothing: the pixels are those of the whole line from (-3000, -900) to (3000, 1100), whose
  // Bresenham row at column x is 100 + floor(x/3 + 1/2), from x = 0 to 639.
  Pixels expected;
  // The whole-number form of the formula above, with the half included: x = 1 gives 5 / 6 = 0 and
  // row 100, x = 2 gives 7 / 6 = 1 and row 101, and x = 639 gives row 313.
  for (int x = 0; x <= 639; ++x) expected.insert({x, 100 + (2 * x + 3) / 6});
  // The reversed line must light the same pixels, which also tests that clipping either end gives
  // the same result.
  const std::pair<Point, Point> directions[] = {{{-3000, -900}, {3000, 1100}},
                                                {{3000, 1100}, {-3000, -900}}};
  for (auto [from, to] : directions) {
    Canvas canvas(12);
    canvas.s.draw_line(from.first, from.second, to.first, to.second, 15);
    EXPECT_EQ(canvas.lit(), expected);
  }
}

TEST(Lines, ClippedAtEachEdge) {
  struct Case {
    int x1, y1, x2, y2;
    Pixels expected;
  };
  // These lines cross the edges on whole pixels, so rounding the clipped ends moves nothing and
  // the expected pixels are simply the part on the screen. The last row keeps a single pixel, the
  // end on column 639.
  const Case cases[] = {
      {-50, 20, 700, 20, row_of(20, 0, 639)},
      {100, -5, 100, 600, column_of(100, 0, 479)},
      {-10, -10, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {634,
       474,
       700,
       540,
       {{634, 474}, {635, 475}, {636, 476}, {637, 477}, {638, 478}, {639, 479}}},
      {639, 5, 650, 5, {{639, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
    Canvas canvas(12);
    canvas.s.draw_line(c.x1, c.y1, c.x2, c.y2, 15);
    EXPECT_EQ(canvas.lit(), c.expected);
  }
}

TEST(Lines, LinesWhollyOutsideDrawNothing) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // The first five have both ends beyond the same side and can be dropped at once. The last two
  // need the crossing worked out: from (-10, 5) to (5, -10) the line meets x = 0 at y = -5, which
  // is still above the screen.
  const Case cases[] = {
      {-10, -10, -1, -20},
      {700, 10, 800, 400},
      {0, -5, 639, -1},
      {-5, -5, -5, 500},
      {0, 480, 639, 1000},
      {-10, 5, 5, -10},      // passes the top-left corner outside: no shared side
                             // at first
      {630, 490, 650, 470},  // likewise at the bottom-right corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
    Canvas canvas(12);
    canvas.s.draw_line(c.x1, c.y1, c.x2, c.y2, 15);
    EXPECT_TRUE(canvas.lit().empty());
  }
}

TEST(Lines, HugeAndInvalidCoordinates) {
  // The diagonal leaves through the bottom edge, so it stops at (479, 479) although the screen is
  // wider.
  Pixels diagonal;
  for (int i = 0; i <= 479; ++i) diagonal.insert({i, i});
  struct Case {
    long double x1, y1, x2, y2;
    Pixels expected;
  };
  // Infinite ends count as very far away and the line between them is still drawn, although
  // infinity minus infinity, as in a plain slope, would be NaN. A NaN in one coordinate is enough
  // to draw nothing.
  const Case cases[] = {
      {-1e30L, -1e30L, 1e30L, 1e30L, diagonal},
      {-infinity, 5, infinity, 5, row_of(5, 0, 639)},
      // Halfway between rows 239 and 240 on the whole screen: the even one.
      {-1e30L, 0, 1e30L, 479, row_of(240, 0, 639)},
      {0, 7, 1e30L, 7, row_of(7, 0, 639)},
      {1e30L, 1e30L, 2e30L, -1e30L, {}},
      {nan_value, 0, 10, 10, {}},
      {0, 0, 10, nan_value, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<double>(c.x1) << "," << static_cast<double>(c.y1) << " -> "
                 << static_cast<double>(c.x2) << "," << static_cast<double>(c.y2));
    Canvas canvas(12);
    canvas.s.draw_line(c.x1, c.y1, c.x2, c.y2, 15);
    EXPECT_EQ(canvas.lit(), c.expected);
  }
}

// ---- Boxes ---------------------------------------------------------------------------------

TEST(Boxes, OutlineWithCornersInAnyOrder) {
  const Pixels outline = joined(joined(row_of(3, 2, 5), row_of(6, 2, 5)),
                                joined(column_of(2, 3, 6), column_of(5, 3, 6)));
  // Four columns by four rows less the 2 x 2 inside leave 12, the shared corners counted once.
  // This checks the expected set before it is used.
  ASSERT_EQ(outline.size(), 12u);
  for (auto [x1, y1, x2, y2] : {std::tuple{2, 3, 5, 6}, std::tuple{5, 6, 2, 3},
                                std::tuple{2, 6, 5, 3}, std::tuple{5, 3, 2, 6}}) {
    SCOPED_TRACE(::testing::Message() << x1 << "," << y1 << " " << x2 << "," << y2);
    Canvas canvas(12);
    canvas.s.draw_box(x1, y1, x2, y2, 15);
    EXPECT_EQ(canvas.lit(), outline);
  }
}

TEST(Boxes, OutlineEdgesAreClipped) {
  struct Case {
    long double x1, y1, x2, y2;
    Pixels expected;
  };
  // A side off the screen is left out, not moved to the screen's edge: the box from (-10, -10) to
  // (10, 10) shows its right and bottom sides alone. Pulling the corners in before drawing would
  // wrongly add lines along row 0 and column 0.
  const Case cases[] = {
      {-10, -10, 10, 10, joined(column_of(10, 0, 10), row_of(10, 0, 10))},
      {630, 470, 700, 500, joined(column_of(630, 470, 479), row_of(470, 630, 639))},
      {-1e30L, 10, 1e30L, 20, joined(row_of(10, 0, 639), row_of(20, 0, 639))},
      {-1, -1, 640, 480, {}},  // every edge just off the screen
      {3, 3, 3, 3, {{3, 3}}},
      {1, 1, 5, 1, row_of(1, 1, 5)},
      {2.5L, 1.5L, 3.5L, 2.5L, row_of(2, 2, 4)},  // (2, 2) to (4, 2)
      {nan_value, 1, 5, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<double>(c.x1) << "," << static_cast<double>(c.y1) << " "
                 << static_cast<double>(c.x2) << "," << static_cast<double>(c.y2));
    Canvas canvas(12);
    canvas.s.draw_box(c.x1, c.y1, c.x2, c.y2, 15);
    EXPECT_EQ(canvas.lit(), c.expected);
  }
}

TEST(Boxes, FillStopsAtTheScreenEdge) {
  Pixels expected;
  // Column 640 is the first one off the screen, so 20 columns remain in each of the 21 rows.
  for (int y = 229; y <= 249; ++y) expected.merge(row_of(y, 620, 639));
  for (auto [x1, y1, x2, y2] : {std::tuple{620, 229, 640, 249}, std::tuple{640, 249, 620, 229},
                                std::tuple{620, 249, 640, 229}}) {
    SCOPED_TRACE(::testing::Message() << x1 << "," << y1 << " " << x2 << "," << y2);
    Canvas canvas(12);
    canvas.s.fill_box(x1, y1, x2, y2, 15);
    EXPECT_EQ(canvas.lit(), expected);
  }
}

TEST(Boxes, FillInColour16IsBlack) {
  Canvas canvas(12);
  canvas.s.fill_box(0, 0, 30, 30, 15);
  // 16 comes down to colour 0, which is painted over the white box like any other colour and not
  // treated as nothing to draw. Both edges belong to the fill, so the hole is 11 pixels wide.
  canvas.s.fill_box(10, 10, 20, 20, 16);
  Pixels expected;
  for (int y = 0; y <= 30; ++y)
    for (int x = 0; x <= 30; ++x)
      if (x < 10 || x > 20 || y < 10 || y > 20) expected.insert({x, y});
  EXPECT_EQ(canvas.lit(), expected);
}

TEST(Boxes, FillAcrossTheWholeWidth) {
  // Rows that span the screen are filled as one run; the rows above and below stay black.
  const Pixels band = joined(joined(row_of(100, 0, 639), row_of(101, 0, 639)), row_of(102, 0, 639));
  for (auto [x1, x2] :
       {std::pair{0.0L, 639.0L}, std::pair{-5.0L, 700.0L}, std::pair{639.0L, -1e30L}}) {
    Canvas canvas(12);
    // The lower corner comes first here, so the rows have to be put in order before filling.
    canvas.s.fill_box(x1, 102, x2, 100, 4);
    EXPECT_EQ(canvas.lit(), band);
  }
}

TEST(Boxes, FillOffTheScreenHugeAndInvalid) {
  {
    Canvas canvas(7);
    canvas.s.fill_box(-1e30L, -1e30L, 1e30L, 1e30L, 3);
    const auto pixels = canvas.screen().pixels();
    // The lit set would hide a wrong colour, so this counts the pixels that hold exactly 3.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 3), 320 * 200);
  }
  // The boxes end or begin one pixel past an edge: column -1, column 320 and row 200. The last has
  // a NaN corner.
  for (auto [x1, y1, x2, y2] :
       {std::tuple{-20.0L, -20.0L, -1.0L, 100.0L}, std::tuple{320.0L, 0.0L, 400.0L, 10.0L},
        std::tuple{0.0L, 200.0L, 10.0L, 1e30L}, std::tuple{nan_value, 0.0L, 10.0L, 10.0L}}) {
    Canvas canvas(7);
    canvas.s.fill_box(x1, y1, x2, y2, 3);
    EXPECT_TRUE(canvas.lit().empty());
  }
  Canvas canvas(12);
  canvas.s.fill_box(0.5L, 0.5L, 2.5L, 1.5L, 3);  // (0, 0) to (2, 2)
  EXPECT_EQ(canvas.lit(), joined(joined(row_of(0, 0, 2), row_of(1, 0, 2)), row_of(2, 0, 2)));
}

// ---- Circles -------------------------------------------------------------------------------

struct Bounds {
  // The edges are inclusive, so right and bottom are the last lit column and row.
  int left, top, right, bottom;
  bool operator==(const Bounds&) const = default;
};

Bounds bounds_of(const Pixels& pixels) {
  // It starts turned inside out so that the first pixel sets all four edges. An empty set stays
  // that way, with left greater than right, and so matches no real figure.
  Bounds b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
  for (const auto& [x, y] : pixels)
    b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
  return b;
}

// GoogleTest uses this to print the bounds when a comparison fails; it finds the operator because
// it shares a namespace with Bounds.
std::ostream& operator<<(std::ostream& out, const Bounds& b) {
  return out << "x " << b.left << ".." << b.right << ", y " << b.top << ".." << b.bottom;
}

// A flood fill from one pixel through all neighbours, diagonal ones included; the set is in one
// piece if the fill reaches every pixel. An empty set passes, so callers that need a figure must
// check for pixels themselves.
bool eight_connected(const Pixels& pixels) {
  if (pixels.empty()) return true;
  std::set<Point> seen{*pixels.begin()};
  std::deque<Point> queue{*pixels.begin()};
  while (!queue.empty()) {
    const auto [x, y] = queue.front();
    queue.pop_front();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const Point next{x + dx, y + dy};
        // A pixel is queued only when it is new to seen, which ends the search and also disposes
        // of the step of (0, 0).
        if (pixels.count(next) && seen.insert(next).second) queue.push_back(next);
      }
  }
  return seen.size() == pixels.size();
}

// The outline of an ellipse with whole radii rx, ry around (cx, cy), wholly on the screen:
// it spans exactly the radii, is mirrored in both axes, keeps within a pixel of the true curve
// and has no gap.
void expect_ellipse_outline(const Pixels& pixels, int cx, int cy, int rx, int ry) {
  // A failed ASSERT here leaves this function only; the calling test goes on with its next case.
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(bounds_of(pixels), (Bounds{cx - rx, cy - ry, cx + rx, cy + ry}));
  for (Point end : {Point{cx - rx, cy}, Point{cx + rx, cy}, Point{cx, cy - ry}, Point{cx, cy + ry}})
    EXPECT_TRUE(pixels.count(end)) << end.first << "," << end.second;

  for (const auto& [x, y] : pixels) {
    // Reflecting about the centre column: with cx = 320 the pixel at 300 needs its partner at 340.
    ASSERT_TRUE(pixels.count({2 * cx - x, y})) << "no mirror of " << x << "," << y;
    ASSERT_TRUE(pixels.count({x, 2 * cy - y})) << "no mirror of " << x << "," << y;
  }

  // Distances to the true curve, sampled finely over one quadrant; x falls along the samples,
  // so only those within a pixel's width need be looked at.
  const int samples = 16 * (rx + ry) + 16;
  std::vector<std::pair<double, double>> curve;
  for (int i = 0; i <= samples; ++i) {
    const double t = (std::numbers::pi / 2) * i / samples;
    curve.push_back({rx * std::cos(t), ry * std::sin(t)});
  }
  for (const auto& [x, y] : pixels) {
    // The curve holds one quadrant, so each pixel is folded into it by taking its distances from
    // the centre.
    const double px = std::abs(x - cx), py = std::abs(y - cy);
    // The search needs the samples in order of falling x, which the cosine gives from 0 to a
    // quarter turn. It finds the first sample at most one pixel to the right, and the loop stops
    // one pixel to the left; samples beyond could not be near enough.
    auto near = std::partition_point(curve.begin(), curve.end(),
                                     [&](const auto& e) { return e.first > px + 1; });
    double nearest = 1e300;
    for (; near != curve.end() && near->first >= px - 1; ++near)
      nearest = std::min(nearest, std::hypot(px - near->first, py - near->second));
    // If no sample fell in the window, nearest is still 1e300 and the check fails.
    ASSERT_LE(nearest, 1.0) << "pixel " << x << "," << y << " is off the curve";
  }
  // The distances show only that no pixel is in the wrong place; a missing stretch of the curve
  // shows up here or in the mirror checks.
  EXPECT_TRUE(eight_connected(pixels));
}

struct CircleCase {
  // The radius is rounded to even (2.5 gives 2, 3.5 gives 4), and the vertical one is scaled by
  // the aspect: 20 x 0.73 = 14.6 gives 15 in mode 9. Neither falls below 1, so radius 0 still
  // draws a figure with radii 1, 1.
  int mode;
  long double radius;
  int rx, ry;  // the whole radii the mode's aspect gives
};
constexpr CircleCase circle_cases[] = {
    {12, 0, 1, 1},   {12, 0.4L, 1, 1},  {12, 1, 1, 1},       {12, 2.5L, 2, 2}, {12, 3.5L, 4, 4},
    {12, 5, 5, 5},   {12, 20, 20, 20},  {12, 150, 150, 150}, {9, 0.6L, 1, 1},  {9, 2, 2, 1},
    {9, 20, 20, 15}, {9, 100, 100, 73}, {9, 200, 200, 146},  {7, 0.5L, 1, 1},  {7, 3, 3, 2},
    {7, 9, 9, 7},  // 9 x 0.8333333 is just under 7.5
    {7, 90, 90, 75},
};

Point centre_of(const Screen& screen) {
  // The sizes are even in all three modes, so the halves are exact; in mode 9 the centre is (320,
  // 175), and the largest case there, 200 by 146, still fits.
  return {screen.mode().width / 2, screen.mode().height / 2};
}

TEST(Circles, RadiiFollowTheModesAspect) {
  for (const CircleCase& c : circle_cases) {
    SCOPED_TRACE(::testing::Message()
                 << "mode " << c.mode << " r " << static_cast<double>(c.radius));
    Canvas canvas(c.mode);
    const auto [cx, cy] = centre_of(canvas.screen());
    canvas.s.draw_circle(cx, cy, c.radius, 15);
    expect_ellipse_outline(canvas.lit(), cx, cy, c.rx, c.ry);
  }
}

TEST(Circles, FlatEllipsesTracedDirectly) {
  // Calling the Screen directly fixes both radii, with no aspect in between. Very flat and very
  // tall shapes test the tips, where the curve gets down to its axis well before it has gone the
  // full radius.
  for (auto [rx, ry] : {std::pair{50, 1}, std::pair{1, 50}, std::pair{100, 3}, std::pair{3, 100},
                        std::pair{200, 10}, std::pair{2, 1}, std::pair{1, 2}}) {
    SCOPED_TRACE(::testing::Message() << rx << " x " << ry);
    Screen screen;
    screen.set_mode(*find_mode(12));
    screen.draw_ellipse(320, 240, rx, ry, 15);
    expect_ellipse_outline(lit(screen), 320, 240, rx, ry);
  }
}

TEST(Circles, CentreOffTheScreenDrawsTheVisibleArc) {
  // The same circle moved off the screen keeps exactly the pixels that stay on it.
  Canvas reference(12);
  // This circle spans 270 to 370 by 190 to 290, wholly on the screen, so its set is complete
  // before it is moved.
  reference.s.draw_circle(320, 240, 50, 15);
  const Pixels whole = reference.lit();
  // Some centres leave just a touch of the circle: around (-50, 240) with radius 50 the rightmost
  // point is at x = 0, and around (320, -50) the lowest is at y = 0.
  for (Point centre : {Point{-10, 240}, Point{-50, 240}, Point{650, 240}, Point{320, -30},
                       Point{320, 500}, Point{-30, -30}, Point{670, 520}, Point{320, -50}}) {
    SCOPED_TRACE(::testing::Message() << centre.first << "," << centre.second);
    Pixels expected;
    for (const auto& [x, y] : whole) {
      const int mx = x - 320 + centre.first, my = y - 240 + centre.second;
      if (mx >= 0 && mx < 640 && my >= 0 && my < 480) expected.insert({mx, my});
    }
    Canvas canvas(12);
    canvas.s.draw_circle(centre.first, centre.second, 50, 15);
    EXPECT_EQ(canvas.lit(), expected);
  }
}

TEST(Circles, HugeCircles) {
  for (long double radius : {1e6L, 1e9L, 1e30L, infinity}) {
    SCOPED_TRACE(static_cast<double>(radius));
    Canvas canvas(12);
    // Even the farthest corner is only about 400 pixels from this centre, so the whole screen lies
    // inside the outline and none of it shows.
    canvas.s.draw_circle(319, 239, radius, 15);  // around the whole screen
    EXPECT_TRUE(canvas.lit().empty());
  }
  {
    // Its top at row 240: across the screen the curve stays within 0.06 of that row.
    Canvas canvas(12);
    canvas.s.draw_circle(320, 1e6L, 1e6L - 240, 15);
    EXPECT_EQ(canvas.lit(), row_of(240, 0, 639));
  }
  // A NaN centre or radius draws nothing, and neither does a circle whose centre is farther away
  // than its radius reaches.
  for (auto [x, y, r] : {std::tuple{nan_value, 10.0L, 5.0L}, std::tuple{10.0L, 10.0L, nan_value},
                         std::tuple{1e30L, 1e30L, 5.0L}, std::tuple{-1e30L, 240.0L, 1e6L}}) {
    Canvas canvas(12);
    canvas.s.draw_circle(x, y, r, 15);
    EXPECT_TRUE(canvas.lit().empty());
  }
}

TEST(Circles, RadiiAroundTheLimitOf64BitArithmetic) {
  // Up to a radius of 16,384 the outline is traced in 64-bit integers, beyond it in 128 bits;
  // either way the arc through the screen keeps within a pixel of the true curve, without gaps.
  for (long double radius : {16383.0L, 16384.0L, 16385.0L}) {
    Canvas canvas(12);
    // At these radii the arc falls 320 x 320 / (2 x 16384), about 3 rows, between the middle and
    // the side of the screen, so it must run from column 0 to column 639 as checked below.
    canvas.s.draw_circle(320, 240 + radius, radius, 15);  // its top at (320, 240)
    const Pixels pixels = canvas.lit();
    EXPECT_TRUE(pixels.count({320, 240}));
    EXPECT_EQ(bounds_of(pixels).left, 0);
    EXPECT_EQ(bounds_of(pixels).right, 639);
    for (const auto& [x, y] : pixels) {
      const double off = std::hypot(x - 320.0, y - (240.0 + static_cast<double>(radius)));
      ASSERT_LE(std::abs(off - static_cast<double>(radius)), 1.0) << x << "," << y;
    }
    EXPECT_TRUE(eight_connected(pixels));
  }
}

// The outline by the plain midpoint method over the whole quadrant, each point mirrored and kept
// where it falls on the screen: what the screen's trace, which visits only the part that can
// reach the screen, must draw.
std::vector<std::uint8_t> whole_quadrant_traced(const ModeInfo& mode, long long cx, long long cy,
                                                long long rx, long long ry) {
  std::vector<std::uint8_t> image(static_cast<std::size_t>(mode.width) * mode.height, 0);
  // The bounds are checked before the index is formed, so a point off the right edge cannot land
  // in the next row. When x or y is 0 the mirrored points coincide and are simply written twice.
  auto plot4 = [&](long long x, long long y) {
    for (long long px : {cx - x, cx + x})
      for (long long py : {cy - y, cy + y})
        if (px >= 0 && px < mode.width && py >= 0 && py < mode.height)
          image[static_cast<std::size_t>(py * mode.width + px)] = 15;
  };
  // Signed 64-bit integers would overflow here: with both radii at 40,000 the term 4 * a2 * b2 is
  // about 1.02e19, above their limit of about 9.22e18. The __extension__ keeps pedantic warnings
  // about the type quiet.
  __extension__ typedef __int128 Int;
  const Int a2 = static_cast<Int>(rx) * rx, b2 = static_cast<Int>(ry) * ry;
  long long x = 0, y = ry;
  // d is four times b2 * x * x + a2 * y * y - a2 * b2 at the midpoint (1, ry - 1/2); the factor 4
  // makes the halves whole numbers. For rx = ry = 5 it is 100 - 500 + 25 = -375, inside the curve,
  // so the trace first stays on its row.
  Int d = 4 * b2 - 4 * a2 * ry + a2;
  // This part steps one column at a time, as long as the curve is flatter than 45 degrees at the
  // next midpoint. With both radii 5 it plots (0, 5), (1, 5) and (2, 5) and stops at x = 3.
  while (b2 * (x + 1) * 2 < a2 * (2 * y - 1)) {
    plot4(x, y);
    // A midpoint on or outside the curve means going down a row. The decrement happens before the
    // multiplication, since the change of d uses the new y; the next line does the same with the
    // new x.
    if (d >= 0) d -= 8 * a2 * --y;
    d += 4 * b2 * (2 * ++x + 1);
  }
  // From here the trace goes row by row, so d is worked out anew for the midpoint (x + 1/2, y -
  // 1). With both radii 5 the switch comes at (3, 4) and gives 1225 + 900 - 2500 = -375.
  d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  for (; y >= 0; --y, d += 4 * a2 * (1 - 2 * y)) {
    plot4(x, y);
    // Here a midpoint inside or on the curve means moving outwards. From (3, 4) this yields (4, 3)
    // and (5, 2); then the limit of rx and a positive d keep x at 5 down to row 0.
    if (d <= 0 && x < rx) d += 8 * b2 * ++x;
  }
  // On a flat ellipse row 0 is reached before x gets to rx. With radii 50 and 1 the rows end at
  // (44, 0), and this adds columns 45 to 50 to complete the tip.
  for (++x; x <= rx; ++x) plot4(x, 0);
  return image;
}

TEST(Circles, OnlyThePartThatReachesTheScreenIsTracedWithTheSamePixels) {
  // Outlines through a random point of the screen at a random angle, and centres anywhere near
  // it: round, flat and tall, small and past the radius at which 64 bits no longer suffice.
  std::mt19937_64 random(16);
  for (int i = 0; i < 1500; ++i) {
    const ModeInfo& mode = *find_mode(std::array{7, 9, 12}[i % 3]);
    const long long width = mode.width, height = mode.height;
    // i % 3 picks the mode and i / 3 % 3 the size, so nine successive rounds go through each mode
    // with each size. The largest limit goes past the radius of 16,384.
    const long long limit = std::array{40, 3000, 40000}[i / 3 % 3];
    long long rx = 1 + static_cast<long long>(random() % limit), ry = rx;
    // By i % 5 the shape is round (0 and 4), of two unrelated radii (1), narrow with rx at most 12
    // (2) or flat with ry at most 12 (3). Adding 1 keeps both radii from being 0.
    if (i % 5 == 1) ry = 1 + static_cast<long long>(random() % limit);
    if (i % 5 == 2) rx = 1 + static_cast<long long>(random() % 12);
    if (i % 5 == 3) ry = 1 + static_cast<long long>(random() % 12);
    // 6.284 is just over a full turn in radians. The centre is then set back from a random screen
    // pixel by the radii in that direction, which makes the outline pass close to that pixel
    // however large it is.
    const double angle = static_cast<double>(random() % 6284) / 1000;
    long long cx = static_cast<long long>(random() % width) -
                   std::llround(static_cast<double>(rx) * std::cos(angle));
    long long cy = static_cast<long long>(random() % height) -
                   std::llround(static_cast<double>(ry) * std::sin(angle));
    // Every seventh round takes a centre anywhere from one screen before the top-left corner to
    // one screen past the bottom-right, whether or not the outline reaches the screen.
    if (i % 7 == 0) {
      cx = static_cast<long long>(random() % (3 * width)) - width;
      cy = static_cast<long long>(random() % (3 * height)) - height;
    }
    SCOPED_TRACE(::testing::Message() << "mode " << mode.mode << " centre " << cx << "," << cy
                                      << " radii " << rx << "," << ry);
    Screen screen;
    screen.set_mode(mode);
    screen.draw_ellipse(cx, cy, rx, ry, 15);
    const std::span<const std::uint8_t> pixels = screen.pixels();
    const std::vector<std::uint8_t> expected = whole_quadrant_traced(mode, cx, cy, rx, ry);
    // The whole image is compared, including the pixels that must stay black and the number of
    // them.
    ASSERT_TRUE(std::equal(pixels.begin(), pixels.end(), expected.begin(), expected.end()));
  }
}

// ---- Absurd arguments ----------------------------------------------------------------------

// Each call finishes at once however large its numbers, and draws what the rule says of them.
TEST(AbsurdArguments, EveryDrawingCallInEveryMode) {
  // Exact in single precision: 1e9 is, and spaced 64 apart there.
  constexpr long double far = 1e9L, far_plus_128 = 1e9L + 128;
  struct Case {
    const char* call;
    int mode;
    std::function<void(Session&)> draw;
    Pixels expected;
  };
  // Sides at infinity are off the screen and do not show, while the sides between them do: the box
  // from (-infinity, 3) to (4, infinity) shows row 3 up to column 4 and column 4 from row 3 down.
  const Case cases[] = {
      {"set_pixel", 7, [](Session& s) { s.set_pixel(infinity, -infinity); }, {}},
      {"set_pixel", 9, [](Session& s) { s.set_pixel(639.4L, 349.4L); }, {{639, 349}}},
      {"draw_line", 7, [](Session& s) { s.draw_line(-infinity, 199, infinity, 199); },
       row_of(199, 0, 319)},
      {"draw_line", 9, [](Session& s) { s.draw_line(5, -1e30L, 5, infinity); },
       column_of(5, 0, 349)},
      {"draw_line", 12, [](Session& s) { s.draw_line(-1e30L, -1e30L, -1e30L, 1e30L); }, {}},
      {"draw_line", 12, [](Session& s) { s.draw_line(nan_value, 1, infinity, 1); }, {}},
      {"draw_box", 7, [](Session& s) { s.draw_box(-infinity, -infinity, infinity, infinity); }, {}},
      {"draw_box", 9, [](Session& s) { s.draw_box(-infinity, 3, 4, infinity); },
       joined(row_of(3, 0, 4), column_of(4, 3, 349))},
      {"fill_box", 9, [](Session& s) { s.fill_box(-infinity, 348, infinity, 1e30L); },
       joined(row_of(348, 0, 639), row_of(349, 0, 639))},
      {"fill_box", 12, [](Session& s) { s.fill_box(1e30L, 0, infinity, 479); }, {}},
      {"draw_circle", 7, [](Session& s) { s.draw_circle(160, 100, infinity); }, {}},
      {"draw_circle", 9, [](Session& s) { s.draw_circle(-infinity, 175, 1e30L); }, {}},
      {"draw_circle", 12, [](Session& s) { s.draw_circle(320, 240, -1e30L); }, {}},
      // Outlines through the screen on radii of a thousand million: the arc is straight to a
      // hundred-thousandth of a pixel across it, whatever the mode's aspect does to the other
      // radius.
      {"draw_circle", 12, [](Session& s) { s.draw_circle(320, far_plus_128, far); },
       row_of(128, 0, 639)},
      {"draw_circle", 12, [](Session& s) { s.draw_circle(far_plus_128, 240, far); },
       column_of(128, 0, 479)},
      {"draw_circle", 12, [](Session& s) { s.draw_circle(-far + 128, 240, far); },
       column_of(128, 0, 479)},
      {"draw_circle", 9, [](Session& s) { s.draw_circle(far_plus_128, 175, far); },
       column_of(128, 0, 349)},
      {"draw_circle", 7, [](Session& s) { s.draw_circle(far_plus_128, 100, far); },
       column_of(128, 0, 199)},
      // A radius past every screen is held at 2^30: the circle around a centre 2^30 + 256 below
      // the top touches row 256.
      {"draw_circle", 12, [](Session& s) { s.draw_circle(320, 1073742080.0L, 1e30L); },
       row_of(256, 0, 639)},
  };
  for (const Case& c : cases) {
    // The difference of the addresses is the row's index, counted from 0, needed as several rows
    // share a call and a mode. It works only while c is a reference into the table.
    SCOPED_TRACE(::testing::Message() << c.call << " in mode " << c.mode << ", row " << &c - cases);
    Canvas canvas(c.mode);
    c.draw(canvas.s);
    EXPECT_EQ(canvas.lit(), c.expected);
  }
}

TEST(AbsurdArguments, HugeCircleAcrossTheScreenAtFortyFiveDegrees) {
  // Where the trace turns from following columns to following rows, on the screen: the arc keeps
  // within a pixel of the true curve, without gaps, from the bottom edge to the top.
  const Real centre = -7e8L, radius = 7e8L * std::numbers::sqrt2_v<long double> + 400;
  Canvas canvas(12);
  canvas.s.draw_circle(centre, centre, radius, 15);
  const Pixels pixels = canvas.lit();
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(bounds_of(pixels).top, 0);
  EXPECT_EQ(bounds_of(pixels).bottom, 479);
  for (const auto& [x, y] : pixels) {
    // The differences are taken in long double, because at 7e8 single precision would round them
    // to multiples of 64 and hide an error of one pixel.
    const long double dx = x - static_cast<long double>(centre);
    const long double dy = y - static_cast<long double>(centre);
    ASSERT_LE(std::abs(std::sqrt(dx * dx + dy * dy) - static_cast<long double>(radius)), 1.0L)
        << x << "," << y;
  }
  EXPECT_TRUE(eight_connected(pixels));
}

// A filled circle as a newcomer would write it: naive, on the Screen's spans, looping only over
// the rows the guard leaves. It takes no longer on the largest radius than on a small one.
void naive_fill(Screen& screen, long long cx, long long cy, long long rx, long long ry) {
  // The extent is cut down to the screen before the loop, so the number of rows is bounded by the
  // screen's height and not by ry.
  const Extent part = on_screen_part(ellipse_extent(cx, cy, rx, ry), screen.mode());
  if (part.empty()) return;
  // With the whole screen inside the ellipse no row needs its width worked out, and a single box
  // does it.
  if (screen_inside(cx, cy, rx, ry, screen.mode()))
    return screen.fill_box(part.left, part.top, part.right, part.bottom, 15);
  for (long long y = part.top; y <= part.bottom; ++y) {
    const long double v = static_cast<long double>(y - cy) / static_cast<long double>(ry);
    // A row beyond the radius would give the root of a negative number, which is NaN, and turning
    // that into an integer is undefined.
    if (v * v > 1) continue;
    const auto half = static_cast<long long>(static_cast<long double>(rx) * std::sqrt(1 - v * v));
    // The ends are passed on without clipping, however far out they are; the Screen's own box
    // keeps them in.
    screen.fill_box(cx - half, y, cx + half, y, 15);
  }
}

TEST(AbsurdArguments, ANaiveNewCallOnTheGuardAndTheScreensSpansStaysOnTheScreen) {
  Screen screen;
  screen.set_mode(*find_mode(12));
  auto filled = [&] {
    const std::span<const std::uint8_t> pixels = screen.pixels();
    return std::count(pixels.begin(), pixels.end(), std::uint8_t{15});
  };
  naive_fill(screen, 320, 240, largest_radius, largest_radius);
  EXPECT_EQ(filled(), 640 * 480);
  screen.clear();
  // At row 140 the half width is 0, which leaves the one pixel. A row lower it is already about
  // the root of twice the radius, far more than the 320 needed to reach both sides, so the 339
  // rows below are full.
  naive_fill(screen, 320, 240 + largest_radius - 100, largest_radius, largest_radius);
  EXPECT_EQ(filled(), 1 + 640 * 339);  // the top at (320, 140), then rows 141 to 479
  EXPECT_EQ(screen.pixel(320, 140), 15);
  screen.clear();
  // This circle ends far to the left of the screen, so the part on the screen is empty and the
  // fill returns before its loop.
  naive_fill(screen, -largest_radius, 240, 10, 10);
  EXPECT_EQ(filled(), 0);
}

// ---- Text on a graphics screen -------------------------------------------------------------

const std::uint8_t* glyph_rows(int cell_height, unsigned char code) {
  // The result points at the character's rows in the font's table, one byte for each pixel row, so
  // it may be indexed up to cell_height - 1.
  switch (cell_height) {
    case 8: return font_8x8[code];
    case 14: return font_8x14[code];
    default: return font_8x16[code];
  }
}

TEST(Text, CharacterFillsItsCellInWhiteOnBlack) {
  for (const ModeCase& m : mode_cases) {
    SCOPED_TRACE(m.mode);
    Canvas canvas(m.mode);
    // Colour 4 shows which pixels the text touched: the cells must be painted over completely,
    // black background included, and everything beyond them must remain 4.
    canvas.s.fill_box(0, 0, 1000, 1000, 4);
    canvas.s.print_text("A ");
    const std::uint8_t* rows = glyph_rows(m.cell_height, 'A');
    int white = 0;
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x) {
        int expected = 4;
        // The highest bit is the leftmost pixel: x = 0 tests 0x80, x = 3 tests 0x10 and x = 7
        // tests 0x01.
        if (y < m.cell_height && x < 8) expected = (rows[y] & (0x80 >> x)) ? 15 : 0;
        else if (y < m.cell_height && x < 16) expected = 0;  // the blank's cell
        white += expected == 15;
        ASSERT_EQ(canvas.at(x, y), expected) << x << "," << y;
      }
    // A character without a single set bit would pass the comparison above and prove nothing, so
    // some white is required.
    EXPECT_GT(white, 0);
  }
}

TEST(Text, CellsOfTheLastRowAndColumn) {
  for (const ModeCase& m : mode_cases) {
    SCOPED_TRACE(m.mode);
    Screen screen;
    screen.set_mode(*find_mode(m.mode));
    // Rows and columns count from 1, so these are the last ones. In mode 12 that is row 30, column
    // 80, whose cell covers x 632 to 639 and y 464 to 479; the block fills it to the edges, so its
    // bounds are those of the cell.
    screen.put_char(m.rows, m.columns, 0xDB);  // the full block
    EXPECT_EQ(bounds_of(lit(screen)),
              (Bounds{m.width - 8, m.height - m.cell_height, m.width - 1, m.height - 1}));
  }
}
}  // namespace
}  // namespace sixteen
