// The outline of an ellipse over one quadrant by the integer midpoint method, from (0, ry) to
// (rx, 0), each point handed to be mirrored into the four quadrants.
//
// Only the points in a window of the quadrant are traced: the trace is entered at its first
// point in the window and left after its last, so that it takes about as many steps as the
// window's width and height, however large the radii. Every state of the trace is a function of
// its point, found from the decision values' closed forms; a bisection finds the point at which
// to enter.
#pragma once

#include <algorithm>
#include <type_traits>

namespace sixteen {

// The part of a quadrant that can reach the screen: the offsets from the centre of the screen's
// nearest and farthest column and row, edges included.
struct QuadrantWindow {
  long long near_x, far_x, near_y, far_y;
};

// The whole quadrant, for an ellipse wholly on the screen: the trace then has no window to
// enter or leave, and its loops test nothing but their own ends.
struct WholeQuadrant {};

namespace quadrant_detail {

// The smallest v in [low, high] for which `holds` is true; `holds` is false and then true along
// the range, and true at high.
template <class Holds>
long long first_where(long long low, long long high, Holds holds) {
  while (low < high) {
    const long long middle = low + (high - low) / 2;
    if (holds(middle)) high = middle;
    else low = middle + 1;
  }
  return low;
}

}  // namespace quadrant_detail

// The decision values are scaled by 4 to stay whole: with f(x, y) = ry²x² + rx²y² - rx²ry², the
// value at the half-pixel point (x2/2, y2/2) is scaled(x2, y2) = 4·f. `Int` must hold them.
//
// `rows` plots the points, row by row: rows.at(y) puts it on row y, rows.inward() one row
// nearer the centre, rows.plot(x) mirrors the point (x, y) of its row into the four quadrants.
// Between the jumps of the entries the loops only add: every product is taken once at its
// region's start.
template <class Int, class Window, class Rows>
void trace_quadrant(long long rx, long long ry, Window window, Rows& rows) {
  using quadrant_detail::first_where;
  constexpr bool whole = std::is_same_v<Window, WholeQuadrant>;
  QuadrantWindow w{0, rx, 0, ry};
  if constexpr (!whole) w = window;
  // Past the window's far column or its near row: the rest of the trace is outside it.
  auto left_window = [&](long long x, long long y) {
    if constexpr (whole) return false;
    else return x > w.far_x || y < w.near_y;
  };
  const Int a2 = static_cast<Int>(rx) * rx, b2 = static_cast<Int>(ry) * ry;
  auto scaled = [&](long long x2, long long y2) {
    return b2 * x2 * x2 + a2 * y2 * y2 - 4 * a2 * b2;
  };
  w.far_x = std::min(w.far_x, rx), w.far_y = std::min(w.far_y, ry);
  if (!whole && (w.near_x > w.far_x || w.near_y > w.far_y)) return;
  auto steep = [&](long long x, long long y) { return !(b2 * (x + 1) * 2 < a2 * (2 * y - 1)); };

  // Region 1 has one point a column, at the least y whose half-pixel above, (x, y + 1/2), is not
  // inside the curve. It lasts while the outline is flatter than 45 degrees at the midpoint
  // (x + 1, y - 1/2): while 2·b²(x + 1) < a²(2y - 1).
  auto row_of_column = [&](long long x) {
    return first_where(0, ry, [&](long long y) { return scaled(2 * x, 2 * y + 1) >= 0; });
  };
  long long x = 0, y = ry;
  if (!whole && (w.near_x > 0 || w.far_y < ry)) {
    // Enter at the first column whose point can be in the window, or at the last of region 1.
    const long long first_steep =
        first_where(0, rx, [&](long long c) { return steep(c, row_of_column(c)); });
    const long long below_top =
        first_where(0, rx, [&](long long c) { return scaled(2 * c, 2 * w.far_y + 1) >= 0; });
    x = std::min(std::max(w.near_x, below_top), std::max(first_steep - 1, 0LL));
    y = row_of_column(x);
  }
  rows.at(y);
  {
    Int d = b2 * (2 * x + 2) * (2 * x + 2) + a2 * (2 * y - 1) * (2 * y - 1) - 4 * a2 * b2;
    Int slope_x = 2 * b2 * (x + 1), slope_y = a2 * (2 * y - 1);
    Int step_x = 4 * b2 * (2 * x + 3), step_y = 8 * a2 * y;
    const Int b8 = 8 * b2, a8 = 8 * a2;
    while (slope_x < slope_y) {
      if (left_window(x, y)) return;
      rows.plot(x);
      if (d >= 0) {
        --y, step_y -= a8, d -= step_y, slope_y -= 2 * a2;
        rows.inward();
      }
      ++x, d += step_x, step_x += b8, slope_x += 2 * b2;
    }
  }

  // Region 2 has one point a row: a few rows after its start, at the least x whose half-pixel to
  // the right, (x + 1/2, y), is outside the curve.
  if (!whole && (y > w.far_y || x < w.near_x)) {
    // The first row down whose point can be in the window; if none, row 0, whose run may be.
    const long long highest = std::min(y, w.far_y);
    auto reaches = [&](long long row) {
      return w.near_x == 0 || scaled(2 * w.near_x - 1, 2 * row) <= 0;
    };
    const long long row =
        reaches(0) ? first_where(0, highest, [&](long long r) { return !reaches(r + 1); }) : 0;
    // Rows after which region 2 follows that rule: two at most over every pair of radii up to 1000
    // and samples up to 2^30.
    constexpr long long settled = 64;
    if (y - row > settled) {
      y = row;
      x = first_where(0, rx, [&](long long c) { return scaled(2 * c + 1, 2 * y) > 0; });
      rows.at(y);
    }
  }
  {
    Int d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
    Int step_x = 8 * b2 * (x + 1), step_y = 4 * a2 * (3 - 2 * y);
    const Int b8 = 8 * b2, a8 = 8 * a2;
    for (;;) {
      if (left_window(x, y)) return;
      rows.plot(x);
      if (d <= 0 && x < rx) ++x, d += step_x, step_x += b8;
      if (y == 0) break;
      --y, d += step_y, step_y += a8;
      rows.inward();
    }
  }
  // A very flat ellipse may end region 2 short of rx.
  for (x = std::max(x + 1, w.near_x); x <= w.far_x; ++x) rows.plot(x);
}

}  // namespace sixteen
