// The graphics screen services: rounding of coordinates, radii and colours, the circle's aspect
// rule, and the checks that the screen is a graphics one. Pixels are set by Screen.
#include <cmath>
#include <string>

#include "services/traced.hpp"

namespace sixteen {

namespace {

// Coordinates are rounded to the nearest whole number, halves to the even one. Far beyond the
// screen they are held at a distance that keeps integer arithmetic exact.
//
// A Real holds a single-precision number, which a double holds exactly, so the rounding is done
// in double: rint there is a few inline instructions (rounding as nearbyint does, in the default
// mode), where nearbyint on long double saves and restores the floating-point state and every
// conversion of a long double to an integer switches the x87 rounding mode, each of which cost
// more than drawing a small figure.
constexpr double far_away = 0x1p40;

double whole(Real v) {
  const double r = std::rint(static_cast<double>(v.stored()));
  return r < -far_away ? -far_away : r > far_away ? far_away : r;
}

long long whole_pixel(Real v) { return static_cast<long long>(whole(v)); }

std::uint8_t colour_of(const std::optional<Real>& colour) {
  if (!colour) return 15;
  const float c = colour->stored();
  if (!std::isfinite(c)) return 15;
  // Past 2^40 every single-precision number is a multiple of 16.
  if (std::fabs(c) >= 0x1p40f) return 0;
  // The low four bits of the two's complement are the value modulo 16, for negatives too.
  return static_cast<std::uint8_t>(static_cast<long long>(std::rint(static_cast<double>(c))) & 15);
}

bool valid(std::initializer_list<Real> values) {
  for (Real v : values)
    if (std::isnan(v.stored())) return false;
  return true;
}

// A line between whole pixels. One with both ends on the screen, the most common by far, needs
// no clipping and none of its extended-precision arithmetic.
void line(Screen& screen, double x1, double y1, double x2, double y2, std::uint8_t colour) {
  const auto ax = static_cast<long long>(x1), ay = static_cast<long long>(y1);
  const auto bx = static_cast<long long>(x2), by = static_cast<long long>(y2);
  if (screen.on_screen(ax, ay) && screen.on_screen(bx, by))
    screen.draw_segment(ax, ay, bx, by, colour);
  else
    screen.draw_line(x1, y1, x2, y2, colour);
}

// Out of line, so that the test in every drawing call stays small enough to be inlined.
[[noreturn, gnu::cold]] void text_screen_shown(std::string_view service) {
  throw ServiceError(std::string(service) + ": called while the text screen is shown");
}

}  // namespace

void Session::require_graphics(std::string_view service) const {
  if (!screen_.mode().graphics()) text_screen_shown(service);
}

void Session::set_screen_mode(Real mode) {
  Traced call(*this, "set_screen_mode", mode);
  const long double number = std::rint(static_cast<long double>(mode));
  const ModeInfo* info =
      number >= 1 && number <= 12 ? find_mode(static_cast<int>(number)) : nullptr;
  if (info == nullptr)
    throw ServiceError("set_screen_mode: there is no graphics mode " + format_real(mode));
  screen_.set_mode(*info);
  ports_.display.mode_changed(screen_);
  end_if_asked();
  move_cursor(1, 1);
}

void Session::clear_screen() {
  Traced call(*this, "clear_screen");
  require_graphics("clear_screen");
  screen_.clear();
  graphics_changed();
  move_cursor(1, 1);
}

void Session::set_pixel(Real x, Real y, std::optional<Real> colour) {
  Traced call(*this, "set_pixel", x, y, colour);
  require_graphics("set_pixel");
  if (!valid({x, y})) return;
  screen_.set_pixel(whole_pixel(x), whole_pixel(y), colour_of(colour));
  graphics_changed();
}

void Session::draw_line(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  Traced call(*this, "draw_line", x1, y1, x2, y2, colour);
  require_graphics("draw_line");
  if (!valid({x1, y1, x2, y2})) return;
  line(screen_, whole(x1), whole(y1), whole(x2), whole(y2), colour_of(colour));
  graphics_changed();
}

void Session::draw_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  Traced call(*this, "draw_box", x1, y1, x2, y2, colour);
  require_graphics("draw_box");
  if (!valid({x1, y1, x2, y2})) return;
  const double left = whole(x1), top = whole(y1), right = whole(x2), bottom = whole(y2);
  const std::uint8_t c = colour_of(colour);
  line(screen_, left, top, right, top, c);
  line(screen_, right, top, right, bottom, c);
  line(screen_, right, bottom, left, bottom, c);
  line(screen_, left, bottom, left, top, c);
  graphics_changed();
}

void Session::fill_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  Traced call(*this, "fill_box", x1, y1, x2, y2, colour);
  require_graphics("fill_box");
  if (!valid({x1, y1, x2, y2})) return;
  screen_.fill_box(whole_pixel(x1), whole_pixel(y1), whole_pixel(x2), whole_pixel(y2),
                   colour_of(colour));
  graphics_changed();
}

void Session::draw_circle(Real x, Real y, Real radius, std::optional<Real> colour) {
  Traced call(*this, "draw_circle", x, y, radius, colour);
  require_graphics("draw_circle");
  if (!valid({x, y, radius})) return;
  // The mode's aspect shortens one radius: for a < 1 the y radius is r·a, else the x radius
  // is r/a. Both are rounded, and 0 becomes 1. A negative radius counts as its magnitude.
  // r·a is exact in double (two single-precision factors); r/a is rounded in extended
  // precision, as the rule computes, unless a is 1.
  const double r = std::fabs(static_cast<double>(radius.stored()));
  const float a = screen_.mode().circle_aspect;
  double x_radius = r, y_radius = r;
  if (a < 1)
    y_radius = r * a;
  else if (a != 1)
    x_radius = static_cast<double>(std::rint(static_cast<long double>(r) / a));
  constexpr double largest = 0x1p30;
  auto rounded = [&](double v) {
    const double whole_radius = std::rint(v);
    return static_cast<long long>(whole_radius < 1         ? 1
                                  : whole_radius > largest ? largest
                                                           : whole_radius);
  };
  screen_.draw_ellipse(whole_pixel(x), whole_pixel(y), rounded(x_radius), rounded(y_radius),
                       colour_of(colour));
  graphics_changed();
}

}  // namespace sixteen
