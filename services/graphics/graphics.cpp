// The graphics screen services: rounding of coordinates, radii and colours, the circle's aspect
// rule, and the checks that the screen is a graphics one. Pixels are set by Screen.
//
// The guard against absurd arguments is in two layers (reach.hpp): the numbers held here by
// whole_pixel, circle_radii and valid, and the figure cut to the screen before it is traced; the
// Screen's primitives keep to the screen themselves. A new call that takes its numbers from
// these and its pixels from the primitives is as finite as the calls here.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "services/graphics/reach.hpp"
#include "services/graphics/whole.hpp"
#include "services/traced.hpp"

namespace sixteen {

namespace {

// Held within far_away, so that a figure's arithmetic stays exact and NaN lies far off.
long long whole_pixel(Real v) { return nearest_held(v.stored()); }
std::uint8_t colour_of(const std::optional<Real>& colour) { return colour_index(colour); }

// NaN anywhere draws nothing. The values as arguments, not a list, which would be stored first.
template <class... Values>
bool valid(Values... values) {
  return !(std::isnan(values.stored()) || ...);
}

// A circle's whole radii in a mode of aspect a: for a < 1 the y radius is r·a, else the x radius
// is r/a. Both are rounded, and 0 becomes 1. A negative radius counts as its magnitude. r·a is
// exact in double (two single-precision factors); r/a is rounded in extended precision, as the
// rule computes, unless a is 1.
std::pair<long long, long long> circle_radii(Real radius, float a) {
  const double r = std::fabs(static_cast<double>(radius.stored()));
  double x_radius = r, y_radius = r;
  if (a < 1) y_radius = r * a;
  else if (a != 1) x_radius = static_cast<double>(std::rint(static_cast<long double>(r) / a));
  // Held before the rounding, which is then one conversion; v is not negative.
  auto rounded = [](double v) {
    constexpr double largest = static_cast<double>(largest_radius);
    const long long whole_radius = nearest_whole(v < largest ? v : largest);
    return whole_radius < 1 ? 1 : whole_radius;
  };
  return {rounded(x_radius), rounded(y_radius)};
}

// A line between whole pixels. One with both ends on the screen, the most common by far, needs
// no clipping and none of its extended-precision arithmetic.
void line(Screen& screen, long long x1, long long y1, long long x2, long long y2,
          std::uint8_t colour) {
  if (screen.on_screen(x1, y1) && screen.on_screen(x2, y2))
    screen.draw_segment(x1, y1, x2, y2, colour);
  else
    screen.draw_line(static_cast<long double>(x1), static_cast<long double>(y1),
                     static_cast<long double>(x2), static_cast<long double>(y2), colour);
}

// An ellipse not wholly on the screen, drawn if it shows and does not cover the screen. Out of
// line, so that the registers its tests need are not saved on the way to one wholly on it.
[[gnu::noinline]] void ellipse_across(Screen& screen, long long cx, long long cy, long long rx,
                                      long long ry, std::uint8_t colour) {
  if (!on_screen_part(ellipse_extent(cx, cy, rx, ry), screen.mode()).empty() &&
      !screen_inside(cx, cy, rx, ry, screen.mode()))
    screen.draw_ellipse(cx, cy, rx, ry, colour);
}

// "7, 9 and 12" (or `last` in place of "and"): the graphics modes there are, for the messages.
std::string graphics_modes(const char* last = " and ") {
  std::vector<int> numbers;
  for (int number = 1; number <= 12; ++number)
    if (const ModeInfo* info = find_mode(number); info != nullptr && info->graphics())
      numbers.push_back(number);
  std::string names;
  for (std::size_t i = 0; i < numbers.size(); ++i)
    names += (i == 0 ? "" : i + 1 < numbers.size() ? ", " : last) + std::to_string(numbers[i]);
  return names;
}

// Out of line, so that the test in every drawing call stays small enough to be inlined.
[[noreturn, gnu::cold]] void text_screen_shown(std::string_view service) {
  throw ServiceError(std::string(service) + ": called while the text screen is shown; " +
                     "set_screen_mode " + graphics_modes(" or ") + " first");
}

}  // namespace

void Session::require_graphics(std::string_view service) const {
  if (!screen_.mode().graphics()) text_screen_shown(service);
}

void Session::set_screen_mode(Real mode) {
  Traced call(*this, "set_screen_mode", mode);
  const Extended number = std::rint(static_cast<Extended>(mode));
  const ModeInfo* info =
      number >= 1 && number <= 12 ? find_mode(static_cast<int>(number)) : nullptr;
  if (info == nullptr)
    throw ServiceError("set_screen_mode: there is no graphics mode " + format_real(mode) +
                       "; the modes are " + graphics_modes());
  screen_.set_mode(*info);
  mode_or_observer_changed();
  display().mode_changed(screen_);
  end_if_asked();
  move_cursor(1, 1);
}

// Unobserved on a graphics screen, with no record in scope: the move's display call, which may
// end the program, then needs no cleanup on its way out, which a browser's exceptions would make
// a round trip out of the module on every clear.
void Session::clear_screen() {
  if (!direct_drawing_) [[unlikely]]
    return traced_clear_screen();
  ++calls_;
  clear_figure();
}

void Session::traced_clear_screen() {
  Traced call(*this, "clear_screen");
  require_graphics("clear_screen");
  clear_figure();
}

void Session::clear_figure() {
  screen_.clear();
  graphics_changed();
  move_cursor(1, 1);
}

void Session::traced_set_pixel(Real x, Real y, std::optional<Real> colour) {
  Traced call(*this, "set_pixel", x, y, colour);
  require_graphics("set_pixel");
  screen_.set_pixel(whole_pixel(x), whole_pixel(y), colour_of(colour));
  graphics_changed();
}

void Session::traced_draw_line(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  Traced call(*this, "draw_line", x1, y1, x2, y2, colour);
  require_graphics("draw_line");
  draw_any_line(x1, y1, x2, y2, colour);
}

void Session::draw_any_line(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  if (!valid(x1, y1, x2, y2)) return;
  line(screen_, whole_pixel(x1), whole_pixel(y1), whole_pixel(x2), whole_pixel(y2),
       colour_of(colour));
  graphics_changed();
}

// Unobserved on a graphics screen, which direct_drawing_ has decided once, a figure's call skips
// its record and the test of the screen; the traced calls make both.
void Session::draw_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  if (!direct_drawing_) [[unlikely]]
    return traced_draw_box(x1, y1, x2, y2, colour);
  ++calls_;
  box_figure(x1, y1, x2, y2, colour);
}

void Session::traced_draw_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  Traced call(*this, "draw_box", x1, y1, x2, y2, colour);
  require_graphics("draw_box");
  box_figure(x1, y1, x2, y2, colour);
}

void Session::box_figure(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  if (!valid(x1, y1, x2, y2)) return;
  const long long left = whole_pixel(x1), top = whole_pixel(y1);
  const long long right = whole_pixel(x2), bottom = whole_pixel(y2);
  const std::uint8_t c = colour_of(colour);
  // Its corners on the screen, as most boxes are, its sides are too.
  if (screen_.on_screen(left, top) && screen_.on_screen(right, bottom)) {
    screen_.draw_outline(left, top, right, bottom, c);
    graphics_changed();
    return;
  }
  line(screen_, left, top, right, top, c);
  line(screen_, right, top, right, bottom, c);
  line(screen_, right, bottom, left, bottom, c);
  line(screen_, left, bottom, left, top, c);
  graphics_changed();
}

void Session::fill_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  if (!direct_drawing_) [[unlikely]]
    return traced_fill_box(x1, y1, x2, y2, colour);
  ++calls_;
  fill_figure(x1, y1, x2, y2, colour);
}

void Session::traced_fill_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  Traced call(*this, "fill_box", x1, y1, x2, y2, colour);
  require_graphics("fill_box");
  fill_figure(x1, y1, x2, y2, colour);
}

void Session::fill_figure(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  if (!valid(x1, y1, x2, y2)) return;
  screen_.fill_box(whole_pixel(x1), whole_pixel(y1), whole_pixel(x2), whole_pixel(y2),
                   colour_of(colour));
  graphics_changed();
}

void Session::draw_circle(Real x, Real y, Real radius, std::optional<Real> colour) {
  if (!direct_drawing_) [[unlikely]]
    return traced_draw_circle(x, y, radius, colour);
  ++calls_;
  circle_figure(x, y, radius, colour);
}

void Session::traced_draw_circle(Real x, Real y, Real radius, std::optional<Real> colour) {
  Traced call(*this, "draw_circle", x, y, radius, colour);
  require_graphics("draw_circle");
  circle_figure(x, y, radius, colour);
}

void Session::circle_figure(Real x, Real y, Real radius, std::optional<Real> colour) {
  if (!valid(x, y, radius)) return;
  const long long cx = whole_pixel(x), cy = whole_pixel(y);
  const auto [rx, ry] = circle_radii(radius, screen_.mode().circle_aspect);
  // Wholly on the screen, the most common by far, it shows and does not cover the screen.
  if (screen_.holds_ellipse(cx, cy, rx, ry))
    screen_.draw_whole_ellipse(cx, cy, rx, ry, colour_of(colour));
  else ellipse_across(screen_, cx, cy, rx, ry, colour_of(colour));
  graphics_changed();
}

}  // namespace sixteen
