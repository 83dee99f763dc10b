// The graphics screen services: rounding of coordinates, radii and colours, the circle's aspect
// rule, and the checks that the screen is a graphics one. Pixels are set by Screen.
#include <cmath>
#include <string>

#include "services/traced.hpp"

namespace sixteen {

namespace {

// Coordinates are rounded to the nearest whole number, halves to the even one. Far beyond the
// screen they are held at a distance that keeps integer arithmetic exact.
constexpr long double far_away = 0x1p40L;

long double whole(Real v) {
  const long double r = std::nearbyint(static_cast<long double>(v));
  return std::fmax(-far_away, std::fmin(far_away, r));
}

std::uint8_t colour_of(const std::optional<Real>& colour) {
  if (!colour) return 15;
  long double c = std::fmod(std::nearbyint(static_cast<long double>(*colour)), 16.0L);
  if (c < 0) c += 16;
  return c >= 0 && c < 16 ? static_cast<std::uint8_t>(c) : 15;
}

bool valid(std::initializer_list<Real> values) {
  for (Real v : values)
    if (std::isnan(v.stored())) return false;
  return true;
}

}  // namespace

void Session::require_graphics(std::string_view service) const {
  if (!screen_.mode().graphics())
    throw ServiceError(std::string(service) + ": called while the text screen is shown");
}

void Session::set_screen_mode(Real mode) {
  Traced call(*this, "set_screen_mode", mode);
  const long double number = std::nearbyint(static_cast<long double>(mode));
  const ModeInfo* info = number >= 1 && number <= 12 ? find_mode(static_cast<int>(number)) : nullptr;
  if (info == nullptr)
    throw ServiceError("set_screen_mode: there is no graphics mode " + format_real(mode));
  screen_.set_mode(*info);
  ports_.display.mode_changed(screen_);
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
  screen_.set_pixel(static_cast<long long>(whole(x)), static_cast<long long>(whole(y)),
                    colour_of(colour));
  graphics_changed();
}

void Session::draw_line(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  Traced call(*this, "draw_line", x1, y1, x2, y2, colour);
  require_graphics("draw_line");
  if (!valid({x1, y1, x2, y2})) return;
  screen_.draw_line(whole(x1), whole(y1), whole(x2), whole(y2), colour_of(colour));
  graphics_changed();
}

void Session::draw_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  Traced call(*this, "draw_box", x1, y1, x2, y2, colour);
  require_graphics("draw_box");
  if (!valid({x1, y1, x2, y2})) return;
  const long double left = whole(x1), top = whole(y1), right = whole(x2), bottom = whole(y2);
  const std::uint8_t c = colour_of(colour);
  screen_.draw_line(left, top, right, top, c);
  screen_.draw_line(right, top, right, bottom, c);
  screen_.draw_line(right, bottom, left, bottom, c);
  screen_.draw_line(left, bottom, left, top, c);
  graphics_changed();
}

void Session::fill_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour) {
  Traced call(*this, "fill_box", x1, y1, x2, y2, colour);
  require_graphics("fill_box");
  if (!valid({x1, y1, x2, y2})) return;
  screen_.fill_box(static_cast<long long>(whole(x1)), static_cast<long long>(whole(y1)),
                   static_cast<long long>(whole(x2)), static_cast<long long>(whole(y2)),
                   colour_of(colour));
  graphics_changed();
}

void Session::draw_circle(Real x, Real y, Real radius, std::optional<Real> colour) {
  Traced call(*this, "draw_circle", x, y, radius, colour);
  require_graphics("draw_circle");
  if (!valid({x, y, radius})) return;
  // The mode's aspect shortens one radius: for a < 1 the y radius is r·a, else the x radius
  // is r/a. Both are rounded, and 0 becomes 1. A negative radius counts as its magnitude.
  const long double r = std::fabs(static_cast<long double>(radius));
  const long double a = screen_.mode().circle_aspect;
  const long double x_radius = a < 1 ? r : r / a, y_radius = a < 1 ? r * a : r;
  constexpr long double largest = 0x1p30L;
  auto rounded = [&](long double v) {
    return static_cast<long long>(std::fmax(1.0L, std::fmin(largest, std::nearbyint(v))));
  };
  screen_.draw_ellipse(static_cast<long long>(whole(x)), static_cast<long long>(whole(y)),
                       rounded(x_radius), rounded(y_radius), colour_of(colour));
  graphics_changed();
}

}  // namespace sixteen
