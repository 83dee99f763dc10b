#include "screen.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "font.hpp"

namespace sixteen {

namespace {

constexpr ModeInfo modes[] = {
    {0, 640, 400, 80, 25, 16, 1.0f},
    {7, 320, 200, 40, 25, 8, 0.8333333f},
    {9, 640, 350, 80, 25, 14, 0.73f},
    {12, 640, 480, 80, 30, 16, 1.0f},
};

const std::uint8_t* glyph(int cell_height, std::uint8_t code) {
  switch (cell_height) {
    case 8: return font_8x8[code];
    case 14: return font_8x14[code];
    default: return font_8x16[code];
  }
}

// rint rounds as nearbyint does, without saving the floating-point state on every call.
long double round_even(long double v) { return std::rint(v); }

// Wide enough for the decision values of radii up to 2^30.
__extension__ typedef __int128 Wide;

}  // namespace

const Rgb default_palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

const ModeInfo* find_mode(int mode) {
  for (const ModeInfo& m : modes)
    if (m.mode == mode) return &m;
  return nullptr;
}

const ModeInfo& text_mode() { return modes[0]; }

Screen::Screen() { set_mode(text_mode()); }

void Screen::set_mode(const ModeInfo& mode) {
  mode_ = &mode;
  // A mode's sizes are positive.
  const auto area = static_cast<std::size_t>(mode.width) * static_cast<std::size_t>(mode.height);
  pixels_.assign(mode.graphics() ? area : 0, 0);
  cells_.assign(static_cast<std::size_t>(mode.columns) * static_cast<std::size_t>(mode.rows), ' ');
}

std::vector<std::uint8_t> Screen::image() const {
  if (mode_->graphics()) return pixels_;
  std::vector<std::uint8_t> out(
      static_cast<std::size_t>(mode_->width) * static_cast<std::size_t>(mode_->height), 0);
  for (int row = 1; row <= mode_->rows; ++row)
    for (int column = 1; column <= mode_->columns; ++column) {
      const std::uint8_t* rows = glyph(mode_->cell_height, cell(row, column));
      for (int gy = 0; gy < mode_->cell_height; ++gy)
        for (int gx = 0; gx < 8; ++gx)
          if (rows[gy] & (0x80 >> gx))
            out[index((column - 1) * 8 + gx, (row - 1) * mode_->cell_height + gy)] = text_colour;
    }
  return out;
}

void Screen::clear() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  std::fill(cells_.begin(), cells_.end(), ' ');
}

void Screen::draw_line(long double x1, long double y1, long double x2, long double y2,
                       std::uint8_t colour) {
  // Cohen-Sutherland against the screen rectangle; every new end point is rounded to a pixel.
  const long double right = mode_->width - 1, bottom = mode_->height - 1;
  enum : unsigned { left_of = 1, right_of = 2, above = 4, below = 8 };
  auto outcode = [&](long double x, long double y) {
    unsigned code = 0;
    if (x < 0) code |= left_of;
    else if (x > right) code |= right_of;
    if (y < 0) code |= above;
    else if (y > bottom) code |= below;
    return code;
  };
  unsigned code1 = outcode(x1, y1), code2 = outcode(x2, y2);
  while (code1 | code2) {
    if (code1 & code2) return;
    const unsigned out = code1 ? code1 : code2;
    long double x, y;
    if (out & above) {
      x = x1 + (x2 - x1) * (0 - y1) / (y2 - y1), y = 0;
    } else if (out & below) {
      x = x1 + (x2 - x1) * (bottom - y1) / (y2 - y1), y = bottom;
    } else if (out & right_of) {
      y = y1 + (y2 - y1) * (right - x1) / (x2 - x1), x = right;
    } else {
      y = y1 + (y2 - y1) * (0 - x1) / (x2 - x1), x = 0;
    }
    x = round_even(x), y = round_even(y);
    if (out == code1) x1 = x, y1 = y, code1 = outcode(x, y);
    else x2 = x, y2 = y, code2 = outcode(x, y);
  }

  // The ends are whole pixels on the screen now, exact in double, whose conversion to an
  // integer is cheaper than that of a long double.
  auto pixel_of = [](long double v) { return static_cast<long long>(static_cast<double>(v)); };
  draw_segment(pixel_of(x1), pixel_of(y1), pixel_of(x2), pixel_of(y2), colour);
}

void Screen::draw_segment(long long ax, long long ay, long long bx, long long by,
                          std::uint8_t colour) {
  // Bresenham from the end with the smaller x; the diagonal step is taken when the decision
  // value is 0 or more. Both ends are drawn.
  if (ax > bx) std::swap(ax, bx), std::swap(ay, by);
  const long long dx = bx - ax, dy = std::llabs(by - ay), step_y = by < ay ? -1 : 1;
  const long long width = mode_->width, row_step = step_y * width;
  std::uint8_t* pixels = pixels_.data();
  long long at = ay * width + ax;
  if (dy == 0) {  // what Bresenham draws then: one run along the row
    std::memset(pixels + at, colour, static_cast<std::size_t>(dx + 1));
  } else if (dx == 0) {  // and one down the column
    for (long long i = 0; i <= dy; ++i, at += row_step) pixels[at] = colour;
  } else if (dx >= dy) {
    long long d = 2 * dy - dx;
    for (long long i = 0;; ++i, ++at) {
      pixels[at] = colour;
      if (i == dx) break;
      if (d >= 0) at += row_step, d -= 2 * dx;
      d += 2 * dy;
    }
  } else {
    long long d = 2 * dx - dy;
    for (long long i = 0;; ++i, at += row_step) {
      pixels[at] = colour;
      if (i == dy) break;
      if (d >= 0) ++at, d -= 2 * dy;
      d += 2 * dx;
    }
  }
}

void Screen::fill_box(long long x1, long long y1, long long x2, long long y2, std::uint8_t colour) {
  const long long left = std::max(0LL, std::min(x1, x2));
  const long long right = std::min<long long>(mode_->width - 1, std::max(x1, x2));
  const long long top = std::max(0LL, std::min(y1, y2));
  const long long bottom = std::min<long long>(mode_->height - 1, std::max(y1, y2));
  if (left > right || top > bottom) return;
  const auto span = static_cast<std::size_t>(right - left + 1);
  std::uint8_t* row = pixels_.data() + index(static_cast<int>(left), static_cast<int>(top));
  const auto rows = static_cast<std::size_t>(bottom - top + 1);
  if (span == static_cast<std::size_t>(mode_->width)) {  // whole rows lie end to end
    std::memset(row, colour, span * rows);
    return;
  }
  for (std::size_t y = 0; y < rows; ++y, row += mode_->width) std::memset(row, colour, span);
}

// Whether the whole screen lies inside the ellipse, shrunk by two pixels: then no pixel of the
// outline, which keeps within a pixel of the true curve, can be on it. Saves tracing a huge
// circle around the screen point by point.
bool Screen::screen_inside(long long cx, long long cy, long long rx, long long ry) const {
  if (rx <= 2 || ry <= 2) return false;
  // The screen must at least lie between the ellipse's extremes.
  if (cx - rx > 0 || cx + rx < mode_->width - 1 || cy - ry > 0 || cy + ry < mode_->height - 1)
    return false;
  const long double a = static_cast<long double>(rx - 2), b = static_cast<long double>(ry - 2);
  for (long long x : {0, mode_->width - 1})
    for (long long y : {0, mode_->height - 1}) {
      const long double dx = static_cast<long double>(x - cx) / a;
      const long double dy = static_cast<long double>(y - cy) / b;
      if (dx * dx + dy * dy >= 1) return false;
    }
  return true;  // the ellipse is convex, so its corners inside put the rectangle inside
}

namespace {

// The integer midpoint method over the quadrant from (0, ry) to (rx, 0), each point handed to
// `plot4` to be mirrored into the four quadrants. The decision values are scaled by 4 to stay
// whole: f(x, y) = ry²x² + rx²y² - rx²ry²; `Int` must hold them.
template <class Int, class Plot>
void trace_quadrant(long long rx, long long ry, Plot plot4) {
  const Int a2 = static_cast<Int>(rx) * rx, b2 = static_cast<Int>(ry) * ry;
  long long x = 0, y = ry;
  // Region 1, where the outline is flatter than 45 degrees: the midpoint is (x + 1, y - 1/2).
  Int d = 4 * b2 - 4 * a2 * ry + a2;
  while (b2 * (x + 1) * 2 < a2 * (2 * y - 1)) {
    plot4(x, y);
    if (d >= 0) {
      --y;
      d -= 8 * a2 * y;
    }
    ++x;
    d += 4 * b2 * (2 * x + 1);
  }
  // Region 2, steeper than 45 degrees: the midpoint is (x + 1/2, y - 1).
  d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  while (y >= 0) {
    plot4(x, y);
    if (d <= 0 && x < rx) {
      ++x;
      d += 8 * b2 * x;
    }
    --y;
    d += 4 * a2 * (1 - 2 * y);
  }
  for (++x; x <= rx; ++x) plot4(x, 0);  // a very flat ellipse may end region 2 short of rx
}

// Up to this radius the decision values stay below 2^61, within 64 bits.
constexpr long long narrow_radius = 1 << 14;

}  // namespace

void Screen::draw_ellipse(long long cx, long long cy, long long rx, long long ry,
                          std::uint8_t colour) {
  const long long width = mode_->width, height = mode_->height;
  if (cx + rx < 0 || cx - rx >= width || cy + ry < 0 || cy - ry >= height) return;
  if (cx - rx >= 0 && cx + rx < width && cy - ry >= 0 && cy + ry < height) {
    // Wholly on the screen: no pixel needs its test.
    std::uint8_t* const centre = pixels_.data() + cy * width + cx;
    trace_quadrant<long long>(rx, ry, [=](long long x, long long y) {
      centre[y * width + x] = colour;
      centre[y * width - x] = colour;
      centre[-y * width + x] = colour;
      centre[-y * width - x] = colour;
    });
    return;
  }
  if (screen_inside(cx, cy, rx, ry)) return;
  auto plot4 = [&](long long x, long long y) {
    set_pixel(cx + x, cy + y, colour);
    set_pixel(cx - x, cy + y, colour);
    set_pixel(cx + x, cy - y, colour);
    set_pixel(cx - x, cy - y, colour);
  };
  if (rx <= narrow_radius && ry <= narrow_radius) trace_quadrant<long long>(rx, ry, plot4);
  else trace_quadrant<Wide>(rx, ry, plot4);
}

std::uint8_t Screen::cell(int row, int column) const { return cells_[cell_index(row, column)]; }

std::string Screen::row_text(int row) const {
  const auto* begin = &cells_[cell_index(row, 1)];
  std::string text(begin, begin + mode_->columns);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void Screen::put_char(int row, int column, std::uint8_t code) {
  cells_[cell_index(row, column)] = code;
  if (mode_->graphics()) draw_glyph(row, column, code);
}

void Screen::draw_glyph(int row, int column, std::uint8_t code) {
  // Sizes and pointers in locals: a byte store may alias them, and they would be read again
  // after every pixel.
  const int cell_height = mode_->cell_height;
  const std::ptrdiff_t width = mode_->width;
  const std::uint8_t* rows = glyph(cell_height, code);
  std::uint8_t* p = &pixels_[index((column - 1) * 8, (row - 1) * cell_height)];
  for (int gy = 0; gy < cell_height; ++gy, p += width) {
    const std::uint8_t bits = rows[gy];
    for (int gx = 0; gx < 8; ++gx) p[gx] = (bits & (0x80 >> gx)) ? 15 : 0;
  }
}

void Screen::scroll_up(int first_row, int last_row) {
  // Rows counted from 1, first_row no later than last_row.
  const auto first = static_cast<std::size_t>(first_row), last = static_cast<std::size_t>(last_row);
  const auto columns = static_cast<std::size_t>(mode_->columns);
  auto* cells = cells_.data();
  std::memmove(cells + (first - 1) * columns, cells + first * columns, (last - first) * columns);
  std::memset(cells + (last - 1) * columns, ' ', columns);
  if (!mode_->graphics()) return;
  const auto line =
      static_cast<std::size_t>(mode_->width) * static_cast<std::size_t>(mode_->cell_height);
  auto* pixels = pixels_.data();
  std::memmove(pixels + (first - 1) * line, pixels + first * line, (last - first) * line);
  std::memset(pixels + (last - 1) * line, 0, line);
}

void Screen::invert_cell(int row, int column) {
  if (!mode_->graphics()) return;
  for (int gy = 0; gy < mode_->cell_height; ++gy) {
    std::uint8_t* p = &pixels_[index((column - 1) * 8, (row - 1) * mode_->cell_height + gy)];
    for (int gx = 0; gx < 8; ++gx) p[gx] ^= 15;
  }
}

}  // namespace sixteen
