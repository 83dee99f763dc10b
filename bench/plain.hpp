// The lower bound the services are measured against: the same figures' pixels computed by the
// plainest code there is and stored as bytes into a frame: a bounds test for each point and
// each pixel of an ellipse, lines clipped before the timing, memset for fills and clears. No
// rounding, no colour rule, no calls through a session (plain_stars alone computes its numbers).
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

void plain_pixel(Frame& frame, int x, int y, std::uint8_t colour);
// The line must lie on the frame (lines_clipped).
void plain_line(Frame& frame, int x1, int y1, int x2, int y2, std::uint8_t colour);
// The box must lie on the frame.
void plain_box(Frame& frame, int x1, int y1, int x2, int y2, std::uint8_t colour);
void plain_fill(Frame& frame, int x1, int y1, int x2, int y2, std::uint8_t colour);
void plain_clear(Frame& frame);
void plain_ellipse(Frame& frame, int cx, int cy, int rx, int ry, std::uint8_t colour);
// Glyphs of `text` from (row, column) on, in cells 8 by `cell_height`, white on black.
void plain_text(Frame& frame, int row, int column, std::string_view text, int cell_height);

void plain_replay(Frame& frame, const std::vector<Op>& ops);

// stars' whole work done plainly, the fair limit of its run: the same 15,000 random numbers
// computed (the services' generator from its fixed start, the program's products), each point
// rounded as the services round it, and stored. The plain limit stores the points alone.
void plain_stars(Frame& frame);

// The lines of `ops` cut at the edges of the screen as the services cut them (Cohen-Sutherland,
// new ends rounded to the nearest pixel), done before the timing: what the limit is given to
// draw is only the pixels. Lines wholly off the screen are left out.
std::vector<Op> lines_clipped(const ModeInfo& mode, const std::vector<Op>& ops);

}  // namespace sixteen::bench
