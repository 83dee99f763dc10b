#include "plain.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "services/console/random.hpp"
#include "services/graphics/font.hpp"
#include "services/graphics/whole.hpp"

namespace sixteen::bench {

namespace {

// The frame's pointer and size go into locals first throughout: a byte store may alias
// anything, so the compiler would load them again after each pixel.

// Bresenham from the left end; the diagonal step when the decision value is 0 or more. A row
// is a run of bytes, a column a run of rows. 64-bit counters and an index into the frame: with
// 32-bit ones and a moving pointer the loop came out up to 8 % slower than the services' on
// some builds, and a limit must be the faster form.
void draw_line(std::uint8_t* pixels, std::ptrdiff_t width, const Plan::Line& line) {
  const long long dx = line.x2 - line.x1, dy = std::llabs(line.y2 - line.y1);
  const long long step_y = line.y2 < line.y1 ? -width : width;
  const std::uint8_t colour = line.colour;
  long long at = line.y1 * width + line.x1;
  if (dy == 0) {
    std::memset(pixels + at, colour, static_cast<std::size_t>(dx) + 1);
  } else if (dx == 0) {
    for (long long i = 0; i <= dy; ++i, at += step_y) pixels[at] = colour;
  } else if (dx >= dy) {
    for (long long d = 2 * dy - dx, i = 0; i <= dx; ++i, ++at) {
      pixels[at] = colour;
      if (d >= 0) at += step_y, d -= 2 * dx;
      d += 2 * dy;
    }
  } else {
    for (long long d = 2 * dx - dy, i = 0; i <= dy; ++i, at += step_y) {
      pixels[at] = colour;
      if (d >= 0) ++at, d -= 2 * dy;
      d += 2 * dx;
    }
  }
}

void draw_box(std::uint8_t* pixels, std::ptrdiff_t width, const Plan::Rect& box) {
  const auto span = static_cast<std::size_t>(box.right - box.left + 1);
  std::memset(pixels + box.top * width + box.left, box.colour, span);
  std::memset(pixels + box.bottom * width + box.left, box.colour, span);
  for (std::uint8_t *p = pixels + (box.top + 1) * width, *end = pixels + box.bottom * width;
       p < end; p += width)
    p[box.left] = box.colour, p[box.right] = box.colour;
}

void draw_fill(std::uint8_t* pixels, std::ptrdiff_t width, const Plan::Rect& fill) {
  std::uint8_t* p = pixels + fill.top * width + fill.left;
  const auto span = static_cast<std::size_t>(fill.right - fill.left + 1);
  const auto rows = static_cast<std::size_t>(fill.bottom - fill.top + 1);
  if (span == static_cast<std::size_t>(width)) {
    std::memset(p, fill.colour, span * rows);
    return;
  }
  for (std::size_t y = 0; y < rows; ++y, p += width) std::memset(p, fill.colour, span);
}

// The integer midpoint method over the quadrant from (0, ry) to (rx, 0), every product taken
// once before the loops, which then only add: the decision value d (scaled by 4 to stay
// whole) and the terms it and the region test grow by. `rows` holds the two rows ±y about the
// centre: rows.plot(x) stores the four points ±x on them, rows.inward() moves them a row
// nearer the centre. The pixels are those of the services' trace, point for point.
template <class Rows>
void midpoint(long long rx, long long ry, Rows& rows) {
  const long long a2 = rx * rx, b2 = ry * ry;
  const long long a8 = 8 * a2, b8 = 8 * b2;
  long long x = 0, y = ry;
  // Region 1, flatter than 45 degrees, while 2·b²(x+1) < a²(2y-1).
  long long d = 4 * b2 - 4 * a2 * ry + a2;
  long long slope_x = 2 * b2, slope_y = a2 * (2 * ry - 1);
  long long step_x = 12 * b2, step_y = 8 * a2 * ry;
  while (slope_x < slope_y) {
    rows.plot(x);
    if (d >= 0) {
      step_y -= a8, d -= step_y, slope_y -= 2 * a2, --y;
      rows.inward();
    }
    d += step_x, step_x += b8, slope_x += 2 * b2, ++x;
  }
  // Region 2, steeper.
  d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  step_x = b8 * (x + 1), step_y = 12 * a2 - a8 * y;
  for (;;) {
    rows.plot(x);
    if (d <= 0 && x < rx) d += step_x, step_x += b8, ++x;
    if (y == 0) break;
    d += step_y, step_y += a8, --y;
    rows.inward();
  }
  for (++x; x <= rx; ++x) rows.plot(x);  // a very flat ellipse ends region 2 short of rx
}

// An ellipse wholly on the frame.
struct InsideRows {
  std::uint8_t *up, *down;
  std::ptrdiff_t width;
  std::uint8_t colour;
  void plot(long long x) { up[x] = colour, up[-x] = colour, down[x] = colour, down[-x] = colour; }
  void inward() { up += width, down -= width; }
};

// One that crosses an edge: a row is tested as it is reached, a column for each point.
struct CrossingRows {
  std::uint8_t* pixels;
  std::ptrdiff_t width;
  std::size_t columns, rows;
  long long cx, up, down;  // the rows' numbers
  std::uint8_t colour;
  void plot(long long x) {
    const bool left = static_cast<std::size_t>(cx - x) < columns;
    const bool right = static_cast<std::size_t>(cx + x) < columns;
    if (static_cast<std::size_t>(up) < rows) {
      std::uint8_t* p = pixels + up * width + cx;
      if (left) p[-x] = colour;
      if (right) p[x] = colour;
    }
    if (static_cast<std::size_t>(down) < rows) {
      std::uint8_t* p = pixels + down * width + cx;
      if (left) p[-x] = colour;
      if (right) p[x] = colour;
    }
  }
  void inward() { ++up, --down; }
};

// Whether any point of an ellipse that crosses an edge falls on the frame.
struct VisibleRows {
  long long columns, rows, cx, up, down;
  bool seen = false;
  void plot(long long x) {
    const bool row = (up >= 0 && up < rows) || (down >= 0 && down < rows);
    seen |= row && ((cx - x >= 0 && cx - x < columns) || (cx + x >= 0 && cx + x < columns));
  }
  void inward() { ++up, --down; }
};

void draw_ellipse(std::uint8_t* pixels, std::ptrdiff_t width, std::ptrdiff_t height,
                  const Plan::Ellipse& e) {
  if (e.inside) {
    std::uint8_t* centre = pixels + e.cy * width + e.cx;
    InsideRows rows{centre - e.ry * width, centre + e.ry * width, width, e.colour};
    midpoint(e.rx, e.ry, rows);
  } else {
    CrossingRows rows{pixels,
                      width,
                      static_cast<std::size_t>(width),
                      static_cast<std::size_t>(height),
                      e.cx,
                      e.cy - e.ry,
                      e.cy + e.ry,
                      e.colour};
    midpoint(e.rx, e.ry, rows);
  }
}

// Each glyph row's 8 pixels for each of the 256 bit patterns, white (15) on black.
const std::array<std::uint64_t, 256>& glyph_rows() {
  static const std::array<std::uint64_t, 256> table = [] {
    std::array<std::uint64_t, 256> out{};
    for (int bits = 0; bits < 256; ++bits) {
      std::uint8_t row[8];
      for (int gx = 0; gx < 8; ++gx) row[gx] = (bits & (0x80 >> gx)) ? 15 : 0;
      std::memcpy(&out[static_cast<std::size_t>(bits)], row, 8);
    }
    return out;
  }();
  return table;
}

// Beyond this the 64-bit decision values of the ellipse could overflow.
constexpr int widest_radius = 1 << 14;

}  // namespace

Plan plain_plan(int width, int height, const std::vector<Op>& ops, const std::vector<Call>* calls) {
  if (calls != nullptr && calls->size() != ops.size())
    throw std::invalid_argument("plain_plan: the calls are not those of the figures");
  Plan plan;
  plan.width = width, plan.height = height;
  auto start = [&](Plan::Kind kind, std::size_t at) {
    if (plan.runs.empty() || plan.runs.back().kind != kind)
      plan.runs.push_back({kind, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at)});
    ++plan.runs.back().end;
  };
  auto add_line = [&](const Op& op) {
    for (const Op& cut : lines_clipped(width, height, {op})) {
      Plan::Line line{cut.a, cut.b, cut.c, cut.d, cut.colour};
      if (line.x1 > line.x2) std::swap(line.x1, line.x2), std::swap(line.y1, line.y2);
      start(Plan::Kind::lines, plan.lines.size());
      plan.lines.push_back(line);
    }
  };
  const auto on = [&](long long x, long long y) {
    return x >= 0 && y >= 0 && x < width && y < height;
  };
  for (std::size_t at = 0; at < ops.size(); ++at) {
    const Op& op = ops[at];
    const int left = std::min(op.a, op.c), right = std::max(op.a, op.c);
    const int top = std::min(op.b, op.d), bottom = std::max(op.b, op.d);
    switch (op.figure) {
      case Figure::pixel: {
        if (!on(op.a, op.b)) break;
        Plan::Point point{static_cast<float>(op.a), static_cast<float>(op.b),
                          static_cast<float>(op.colour)};
        if (calls != nullptr) {
          const Call& call = (*calls)[at];
          point.x = call.a.stored(), point.y = call.b.stored();
          point.colour = call.colour ? call.colour->stored() : 15.0f;
          // Within this the loop's 32-bit rounding keeps the colour's low bits.
          if (!(std::fabs(point.colour) < 0x1p31f))
            throw std::invalid_argument("plain_plan: a colour beyond the limit's rounding");
        }
        start(Plan::Kind::points, plan.points.size());
        plan.points.push_back(point);
        break;
      }
      case Figure::line: add_line(op); break;
      case Figure::box:
        if (on(left, top) && on(right, bottom)) {
          start(Plan::Kind::boxes, plan.boxes.size());
          plan.boxes.push_back({left, top, right, bottom, op.colour});
        } else {  // as the services draw it: four lines, each cut at the edges
          add_line({Figure::line, op.a, op.b, op.c, op.b, op.colour});
          add_line({Figure::line, op.c, op.b, op.c, op.d, op.colour});
          add_line({Figure::line, op.c, op.d, op.a, op.d, op.colour});
          add_line({Figure::line, op.a, op.d, op.a, op.b, op.colour});
        }
        break;
      case Figure::fill: {
        const Plan::Rect fill{std::max(0, left), std::max(0, top), std::min(width - 1, right),
                              std::min(height - 1, bottom), op.colour};
        if (fill.left > fill.right || fill.top > fill.bottom) break;
        start(Plan::Kind::fills, plan.fills.size());
        plan.fills.push_back(fill);
        break;
      }
      case Figure::ellipse: {
        if (op.c > widest_radius || op.d > widest_radius)
          throw std::invalid_argument("plain_plan: a radius beyond the limit's arithmetic");
        const int cx = op.a, cy = op.b, rx = op.c, ry = op.d;
        const bool inside = on(cx - rx, cy - ry) && on(cx + rx, cy + ry);
        if (!inside) {
          VisibleRows visible{width, height, cx, cy - ry, cy + ry};
          midpoint(rx, ry, visible);
          if (!visible.seen) break;
        }
        start(Plan::Kind::ellipses, plan.ellipses.size());
        plan.ellipses.push_back({cx, cy, rx, ry, op.colour, inside});
        break;
      }
      case Figure::clear: start(Plan::Kind::clear, 0); break;
    }
  }
  return plan;
}

void plain_draw(Frame& frame, const Plan& plan) {
  std::uint8_t* const pixels = frame.bytes.data();
  const std::ptrdiff_t width = frame.width, height = frame.height;
  for (const Plan::Run& run : plan.runs) {
    switch (run.kind) {
      case Plan::Kind::points:
        for (auto p = plan.points.data() + run.begin, end = plan.points.data() + run.end; p != end;
             ++p)
          pixels[nearest_whole(p->y) * width + nearest_whole(p->x)] =
              static_cast<std::uint8_t>(nearest_whole(p->colour) & 15);
        break;
      case Plan::Kind::lines:
        for (std::uint32_t i = run.begin; i < run.end; ++i) draw_line(pixels, width, plan.lines[i]);
        break;
      case Plan::Kind::boxes:
        for (std::uint32_t i = run.begin; i < run.end; ++i) draw_box(pixels, width, plan.boxes[i]);
        break;
      case Plan::Kind::fills:
        for (std::uint32_t i = run.begin; i < run.end; ++i) draw_fill(pixels, width, plan.fills[i]);
        break;
      case Plan::Kind::ellipses:
        for (std::uint32_t i = run.begin; i < run.end; ++i)
          draw_ellipse(pixels, width, height, plan.ellipses[i]);
        break;
      case Plan::Kind::clear:
        // Clears one after another leave what one leaves.
        std::memset(pixels, 0, frame.bytes.size());
        break;
    }
  }
}

void plain_replay(Frame& frame, const std::vector<Op>& ops) {
  plain_draw(frame, plain_plan(frame.width, frame.height, ops));
}

void plain_clear(Frame& frame) { std::memset(frame.bytes.data(), 0, frame.bytes.size()); }

void plain_pixel(Frame& frame, int x, int y, std::uint8_t colour) {
  if (x >= 0 && y >= 0 && x < frame.width && y < frame.height)
    frame.bytes[static_cast<std::size_t>(y) * frame.width + x] = colour;
}

namespace {

// The font chosen once for the text, its height a constant, so that a glyph's stores follow one
// another unrolled.
template <std::size_t cell_height>
void glyphs(std::uint8_t* p, std::ptrdiff_t width, std::string_view text,
            const std::uint8_t (&font)[256][cell_height]) {
  const std::array<std::uint64_t, 256>& patterns = glyph_rows();
  for (const char c : text) {
    const std::uint8_t* glyph = font[static_cast<std::uint8_t>(c)];
    std::uint8_t* q = p;
    for (std::size_t gy = 0; gy < cell_height; ++gy, q += width)
      std::memcpy(q, &patterns[glyph[gy]], 8);
    p += 8;
  }
}

}  // namespace

void plain_text(Frame& frame, int row, int column, std::string_view text, int cell_height) {
  const std::ptrdiff_t width = frame.width;
  std::uint8_t* p = frame.bytes.data() + (row - 1) * cell_height * width + (column - 1) * 8;
  switch (cell_height) {
    case 8: glyphs(p, width, text, font_8x8); break;
    case 14: glyphs(p, width, text, font_8x14); break;
    default: glyphs(p, width, text, font_8x16); break;
  }
}

void plain_stars(Frame& frame) {
  RandomSequence random;
  // Each product of a whole number and a multiple of 2^-24 below 1 is rounded once to single
  // precision, as the program's Real stores it.
  // Rounded in one instruction, as the services round: std::rint is a library call.
  auto whole = [](float v) { return static_cast<int>(nearest_whole(v)); };
  for (int point = 0; point < 5000; ++point) {
    const float x = 319 * random.next_unit();
    const float y = 199 * random.next_unit();
    const float colour = 15 * random.next_unit();
    plain_pixel(frame, whole(x), whole(y), static_cast<std::uint8_t>(whole(colour) & 15));
  }
}

std::vector<Op> lines_clipped(int width, int height, const std::vector<Op>& ops) {
  std::vector<Op> out;
  const long double right = width - 1, bottom = height - 1;
  auto code_of = [&](long double x, long double y) {
    return (x < 0 ? 1 : x > right ? 2 : 0) | (y < 0 ? 4 : y > bottom ? 8 : 0);
  };
  for (Op op : ops) {
    if (op.figure != Figure::line) {
      out.push_back(op);
      continue;
    }
    long double x1 = op.a, y1 = op.b, x2 = op.c, y2 = op.d;
    int code1 = code_of(x1, y1), code2 = code_of(x2, y2);
    bool shown = true;
    while ((code1 | code2) != 0) {
      if ((code1 & code2) != 0) {
        shown = false;
        break;
      }
      const int code = code1 != 0 ? code1 : code2;
      long double x, y;
      if (code & 4) x = x1 + (x2 - x1) * (0 - y1) / (y2 - y1), y = 0;
      else if (code & 8) x = x1 + (x2 - x1) * (bottom - y1) / (y2 - y1), y = bottom;
      else if (code & 2) y = y1 + (y2 - y1) * (right - x1) / (x2 - x1), x = right;
      else y = y1 + (y2 - y1) * (0 - x1) / (x2 - x1), x = 0;
      x = std::rint(x), y = std::rint(y);
      if (code == code1) x1 = x, y1 = y, code1 = code_of(x, y);
      else x2 = x, y2 = y, code2 = code_of(x, y);
    }
    if (!shown) continue;
    op.a = static_cast<int>(x1), op.b = static_cast<int>(y1);
    op.c = static_cast<int>(x2), op.d = static_cast<int>(y2);
    out.push_back(op);
  }
  return out;
}

}  // namespace sixteen::bench
