// What of a figure can reach the screen, decided before anything of it is traced.
//
// The graphics services keep every call finite on absurd arguments in two layers, so that a new
// call inherits the guard: at the service, its numbers are held (coordinates within far_away,
// radii within largest_radius, NaN drawing nothing; graphics.cpp) and its figure is cut here to
// the part on the screen, a figure that misses the screen or covers it decided at once; below,
// the Screen's primitives (points, spans, lines, ellipses) keep to the screen however far their
// arguments lie. A loop over what is left runs over the screen's pixels at most.
#pragma once

#include <algorithm>

#include "screen.hpp"

namespace sixteen {

// Radii beyond it are held at it: far beyond every screen, and small enough for the ellipse's
// decision values to be held in 128 bits.
inline constexpr long long largest_radius = 1LL << 30;

// Whole pixels, edges included; empty when left > right or top > bottom.
struct Extent {
  long long left, top, right, bottom;
  bool empty() const { return left > right || top > bottom; }
};

// The part of `figure` on a screen of `mode`.
inline Extent on_screen_part(const Extent& figure, const ModeInfo& mode) {
  return {std::max(figure.left, 0LL), std::max(figure.top, 0LL),
          std::min<long long>(figure.right, mode.width - 1),
          std::min<long long>(figure.bottom, mode.height - 1)};
}

inline Extent ellipse_extent(long long cx, long long cy, long long rx, long long ry) {
  return {cx - rx, cy - ry, cx + rx, cy + ry};
}

// Whether the whole screen lies inside the ellipse shrunk by two pixels: then its outline, which
// keeps within a pixel of the true curve, misses the screen, and the ellipse filled covers it.
inline bool screen_inside(long long cx, long long cy, long long rx, long long ry,
                          const ModeInfo& mode) {
  if (rx <= 2 || ry <= 2) return false;
  // The screen must at least lie between the ellipse's extremes.
  if (cx - rx > 0 || cx + rx < mode.width - 1 || cy - ry > 0 || cy + ry < mode.height - 1)
    return false;
  const long double a = static_cast<long double>(rx - 2), b = static_cast<long double>(ry - 2);
  for (long long x : {0, mode.width - 1})
    for (long long y : {0, mode.height - 1}) {
      const long double dx = static_cast<long double>(x - cx) / a;
      const long double dy = static_cast<long double>(y - cy) / b;
      if (dx * dx + dy * dy >= 1) return false;
    }
  return true;  // the ellipse is convex, so its corners inside put the rectangle inside
}

}  // namespace sixteen
