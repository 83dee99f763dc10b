// The lower bound the services are measured against: the same figures' pixels by the tightest
// plain code that still computes them, stored as bytes into a frame. What needs no computing
// at draw time is done before the timing, as the figures are given: coordinates and colours
// rounded, lines clipped, fills cut to the frame, points and ellipses that show nothing left
// out. A point alone is given as the caller gave it and rounded as it is drawn, its rounding
// being most of its work; then a bare store. Bresenham for a line, memset for rows, the midpoint
// ellipse by additions alone through row pointers, glyph rows as 8-byte patterns.
// plain_stars alone computes its numbers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "figures.hpp"

namespace sixteen::bench {

struct Frame {
  Frame(int w, int h)
      : width(w), height(h), bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0) {}
  int width, height;
  std::vector<std::uint8_t> bytes;
};

// What the limit draws: the figures of a list of Ops as runs of one kind each, in their order.
struct Plan {
  enum class Kind : std::uint8_t { points, lines, boxes, fills, ellipses, clear };
  struct Run {
    Kind kind;
    std::uint32_t begin, end;  // into the kind's list
  };
  // As the call gave them, their whole pixel on the frame.
  struct Point {
    float x, y, colour;
  };
  // The ends on the frame, the left one first.
  struct Line {
    std::int32_t x1, y1, x2, y2;
    std::uint8_t colour;
  };
  // On the frame, left <= right and top <= bottom.
  struct Rect {
    std::int32_t left, top, right, bottom;
    std::uint8_t colour;
  };
  struct Ellipse {
    std::int32_t cx, cy, rx, ry;
    std::uint8_t colour;
    bool inside;  // wholly on the frame: no pixel needs its test
  };
  int width = 0, height = 0;
  std::vector<Run> runs;
  std::vector<Point> points;
  std::vector<Line> lines;
  std::vector<Rect> boxes, fills;
  std::vector<Ellipse> ellipses;
};

// The plan of `ops` on a frame of width by height: the preparation left out of the timing.
// `calls`, if given, are the calls the ops came from, one for one: the points' coordinates.
Plan plain_plan(int width, int height, const std::vector<Op>& ops,
                const std::vector<Call>* calls = nullptr);
void plain_draw(Frame& frame, const Plan& plan);
// plain_plan and plain_draw at once.
void plain_replay(Frame& frame, const std::vector<Op>& ops);

void plain_clear(Frame& frame);
// Glyphs of `text` from (row, column) on, in cells 8 by `cell_height`, white on black.
void plain_text(Frame& frame, int row, int column, std::string_view text, int cell_height);
void plain_pixel(Frame& frame, int x, int y, std::uint8_t colour);

// stars' whole work done plainly, the fair limit of its run: the same 15,000 random numbers
// computed (the services' generator from its fixed start, the program's products), each point
// rounded as the services round it, and stored. The plain limit stores the points alone.
void plain_stars(Frame& frame);

// The lines of `ops` cut at the edges of a frame as the services cut them (Cohen-Sutherland,
// new ends rounded to the nearest pixel). Lines wholly off the frame are left out.
std::vector<Op> lines_clipped(int width, int height, const std::vector<Op>& ops);

}  // namespace sixteen::bench
