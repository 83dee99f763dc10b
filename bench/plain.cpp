#include "plain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "services/console/random.hpp"
#include "services/graphics/font.hpp"

namespace sixteen::bench {

// Each function takes the frame's pointer and size into locals first: a byte store may alias
// anything, so the compiler would load them again after each pixel.

void plain_pixel(Frame& frame, int x, int y, std::uint8_t colour) {
  if (x >= 0 && y >= 0 && x < frame.width && y < frame.height)
    frame.bytes[static_cast<std::size_t>(y * frame.width + x)] = colour;
}

// Bresenham from the end with the smaller x. The line comes clipped: no pixel is tested, and a
// horizontal one is a run of bytes.
void plain_line(Frame& frame, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  const int dx = x2 - x1, dy = std::abs(y2 - y1);
  const std::ptrdiff_t width = frame.width, step_y = y2 < y1 ? -width : width;
  std::uint8_t* p = frame.bytes.data() + y1 * width + x1;
  if (dy == 0) {
    std::memset(p, colour, static_cast<std::size_t>(dx) + 1);
  } else if (dx >= dy) {
    for (int d = 2 * dy - dx, i = 0; i <= dx; ++i, ++p) {
      *p = colour;
      if (d >= 0) p += step_y, d -= 2 * dx;
      d += 2 * dy;
    }
  } else {
    for (int d = 2 * dx - dy, i = 0; i <= dy; ++i, p += step_y) {
      *p = colour;
      if (d >= 0) ++p, d -= 2 * dy;
      d += 2 * dx;
    }
  }
}

void plain_fill(Frame& frame, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const int left = std::max(0, std::min(x1, x2));
  const int right = std::min(frame.width - 1, std::max(x1, x2));
  const int top = std::max(0, std::min(y1, y2));
  const int bottom = std::min(frame.height - 1, std::max(y1, y2));
  if (left > right) return;
  const std::ptrdiff_t width = frame.width;
  std::uint8_t* p = frame.bytes.data() + top * width + left;
  const auto span = static_cast<std::size_t>(right - left + 1);
  if (span == static_cast<std::size_t>(width))
    std::memset(p, colour, span * static_cast<std::size_t>(bottom - top + 1));
  else
    for (int y = top; y <= bottom; ++y, p += width) std::memset(p, colour, span);
}

// The four edges of a box on the frame.
void plain_box(Frame& frame, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  const std::ptrdiff_t width = frame.width;
  std::uint8_t* p = frame.bytes.data();
  std::memset(p + top * width + left, colour, static_cast<std::size_t>(right - left + 1));
  std::memset(p + bottom * width + left, colour, static_cast<std::size_t>(right - left + 1));
  for (std::ptrdiff_t at = (top + 1) * width; at < bottom * width; at += width)
    p[at + left] = colour, p[at + right] = colour;
}

void plain_clear(Frame& frame) { std::memset(frame.bytes.data(), 0, frame.bytes.size()); }

// The midpoint method over one quadrant, mirrored into the other three. Only an ellipse that
// crosses an edge of the frame has its pixels tested.
void plain_ellipse(Frame& frame, int cx, int cy, int rx, int ry, std::uint8_t colour) {
  std::uint8_t* const p = frame.bytes.data();
  const int width = frame.width, height = frame.height;
  const bool inside = cx - rx >= 0 && cx + rx < width && cy - ry >= 0 && cy + ry < height;
  auto plot = [=](int x, int y) {
    if (inside || (x >= 0 && y >= 0 && x < width && y < height))
      p[static_cast<std::ptrdiff_t>(y) * width + x] = colour;
  };
  auto plot4 = [=](int x, int y) {
    plot(cx + x, cy + y);
    plot(cx - x, cy + y);
    plot(cx + x, cy - y);
    plot(cx - x, cy - y);
  };
  const long long a2 = static_cast<long long>(rx) * rx, b2 = static_cast<long long>(ry) * ry;
  long long x = 0, y = ry;
  long long d = 4 * b2 - 4 * a2 * ry + a2;
  while (b2 * (x + 1) * 2 < a2 * (2 * y - 1)) {
    plot4(static_cast<int>(x), static_cast<int>(y));
    if (d >= 0) --y, d -= 8 * a2 * y;
    ++x;
    d += 4 * b2 * (2 * x + 1);
  }
  d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  while (y >= 0) {
    plot4(static_cast<int>(x), static_cast<int>(y));
    if (d <= 0 && x < rx) ++x, d += 8 * b2 * x;
    --y;
    d += 4 * a2 * (1 - 2 * y);
  }
  for (++x; x <= rx; ++x) plot4(static_cast<int>(x), 0);
}

void plain_text(Frame& frame, int row, int column, std::string_view text, int cell_height) {
  const std::ptrdiff_t width = frame.width;
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    const std::uint8_t* glyph = cell_height == 8    ? font_8x8[code]
                                : cell_height == 14 ? font_8x14[code]
                                                    : font_8x16[code];
    std::uint8_t* p = frame.bytes.data() + (row - 1) * cell_height * width + (column - 1) * 8;
    for (int gy = 0; gy < cell_height; ++gy, p += width) {
      const std::uint8_t bits = glyph[gy];
      for (int gx = 0; gx < 8; ++gx) p[gx] = (bits & (0x80 >> gx)) ? 15 : 0;
    }
    ++column;
  }
}

void plain_replay(Frame& frame, const std::vector<Op>& ops) {
  for (const Op& op : ops) {
    switch (op.figure) {
      case Figure::pixel: plain_pixel(frame, op.a, op.b, op.colour); break;
      case Figure::line: plain_line(frame, op.a, op.b, op.c, op.d, op.colour); break;
      case Figure::box: plain_box(frame, op.a, op.b, op.c, op.d, op.colour); break;
      case Figure::fill: plain_fill(frame, op.a, op.b, op.c, op.d, op.colour); break;
      case Figure::ellipse: plain_ellipse(frame, op.a, op.b, op.c, op.d, op.colour); break;
      case Figure::clear: plain_clear(frame); break;
    }
  }
}

void plain_stars(Frame& frame) {
  RandomSequence random;
  // Each product of a whole number and a multiple of 2^-24 below 1 is rounded once to single
  // precision, as the program's Real stores it.
  auto whole = [](float v) { return static_cast<int>(std::rint(v)); };
  for (int point = 0; point < 5000; ++point) {
    const float x = 319 * random.next_unit();
    const float y = 199 * random.next_unit();
    const float colour = 15 * random.next_unit();
    plain_pixel(frame, whole(x), whole(y), static_cast<std::uint8_t>(whole(colour) & 15));
  }
}

std::vector<Op> lines_clipped(const ModeInfo& mode, const std::vector<Op>& ops) {
  std::vector<Op> out;
  const long double right = mode.width - 1, bottom = mode.height - 1;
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
