#include "screen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "font.hpp"
#include "quadrant.hpp"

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

// A glyph row's 8 pixels for each of the 256 bit patterns, 15 where a bit is set and 0 where
// not, in memory order: a row is then one 8-byte store.
constexpr auto glyph_rows = [] {
  std::array<std::array<std::uint8_t, 8>, 256> rows{};
  for (std::size_t bits = 0; bits < 256; ++bits)
    for (std::size_t gx = 0; gx < 8; ++gx) rows[bits][gx] = (bits & (0x80u >> gx)) ? 15 : 0;
  return rows;
}();

// A glyph's rows from `p` down, a row `width` bytes after the one above; the cell height a
// constant, so that the stores follow one another unrolled.
template <std::size_t cell_height>
void store_glyph(std::uint8_t* p, std::ptrdiff_t width, const std::uint8_t (&rows)[cell_height]) {
  for (std::size_t gy = 0; gy < cell_height; ++gy, p += width)
    std::memcpy(p, glyph_rows[rows[gy]].data(), 8);
}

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
  pixels_ = decltype(pixels_)(mode.graphics() ? area : 0);
  cells_.assign(static_cast<std::size_t>(mode.columns) * static_cast<std::size_t>(mode.rows), ' ');
  touch_all();
}

std::vector<std::uint8_t> Screen::image() const {
  if (mode_->graphics()) return {pixels_.begin(), pixels_.end()};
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

void Screen::clear() noexcept {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  std::fill(cells_.begin(), cells_.end(), ' ');
  touch_all();
}

void Screen::draw_line(long double x1, long double y1, long double x2, long double y2,
                       std::uint8_t colour) noexcept {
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
                          std::uint8_t colour) noexcept {
  // Bresenham from the end with the smaller x; the diagonal step is taken when the decision
  // value is 0 or more. Both ends are drawn.
  if (ax > bx) std::swap(ax, bx), std::swap(ay, by);
  touch(static_cast<int>(ax), static_cast<int>(std::min(ay, by)), static_cast<int>(bx) + 1,
        static_cast<int>(std::max(ay, by)) + 1);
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

void Screen::fill_box(long long x1, long long y1, long long x2, long long y2,
                      std::uint8_t colour) noexcept {
  const long long left = std::max(0LL, std::min(x1, x2));
  const long long right = std::min<long long>(mode_->width - 1, std::max(x1, x2));
  const long long top = std::max(0LL, std::min(y1, y2));
  const long long bottom = std::min<long long>(mode_->height - 1, std::max(y1, y2));
  if (left > right || top > bottom) return;
  touch(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right) + 1,
        static_cast<int>(bottom) + 1);
  const auto span = static_cast<std::size_t>(right - left + 1);
  std::uint8_t* row = pixels_.data() + index(static_cast<int>(left), static_cast<int>(top));
  const auto rows = static_cast<std::size_t>(bottom - top + 1);
  // In a local: memset may write anywhere the compiler knows of, the mode's width too.
  const std::ptrdiff_t width = mode_->width;
  if (span == static_cast<std::size_t>(width)) {  // whole rows lie end to end
    std::memset(row, colour, span * rows);
    return;
  }
  for (std::size_t y = 0; y < rows; ++y, row += width) std::memset(row, colour, span);
}

void Screen::draw_outline(long long x1, long long y1, long long x2, long long y2,
                          std::uint8_t colour) noexcept {
  const long long left = std::min(x1, x2), right = std::max(x1, x2);
  const long long top = std::min(y1, y2), bottom = std::max(y1, y2);
  touch(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right) + 1,
        static_cast<int>(bottom) + 1);
  const std::ptrdiff_t width = mode_->width;
  const auto span = static_cast<std::size_t>(right - left + 1);
  std::uint8_t* const first = pixels_.data() + top * width + left;
  std::uint8_t* const last = pixels_.data() + bottom * width + left;
  std::memset(first, colour, span);
  std::memset(last, colour, span);
  const auto across = static_cast<std::ptrdiff_t>(right - left);
  for (std::uint8_t* p = first + width; p < last; p += width) p[0] = colour, p[across] = colour;
}

namespace {

// Up to this radius the decision values stay below 2^61, within 64 bits.
constexpr long long narrow_radius = 1 << 14;

// An ellipse wholly on the screen, about the pixel `centre`: no pixel needs its test. The rows ±y
// about the centre.
void trace_whole(std::uint8_t* centre, std::ptrdiff_t width, long long rx, long long ry,
                 std::uint8_t colour) {
  struct {
    std::uint8_t *centre, *up, *down;
    std::ptrdiff_t width;
    std::uint8_t colour;
    void at(long long y) { up = centre - y * width, down = centre + y * width; }
    void inward() { up += width, down -= width; }
    void plot(long long x) { up[x] = colour, up[-x] = colour, down[x] = colour, down[-x] = colour; }
  } rows{centre, nullptr, nullptr, width, colour};
  trace_quadrant<long long>(rx, ry, WholeQuadrant{}, rows);
}

// One that crosses an edge, out of line so that neither trace crowds the other's registers: a row
// is tested as it is reached, a column at each point.
[[gnu::noinline]] void trace_crossing(std::uint8_t* pixels, long long width, long long height,
                                      long long cx, long long cy, long long rx, long long ry,
                                      std::uint8_t colour) {
  // The offsets from the centre of the screen's nearest and farthest column and row.
  auto reach = [](long long c, long long size) {
    return std::pair{c < 0 ? -c : std::max(0LL, c - (size - 1)), std::max(c, size - 1 - c)};
  };
  const auto [near_x, far_x] = reach(cx, width);
  const auto [near_y, far_y] = reach(cy, height);
  const QuadrantWindow window{near_x, far_x, near_y, far_y};
  struct {
    std::uint8_t* pixels;
    long long width, height, cx, cy;
    std::uint8_t colour;
    std::uint8_t *up = nullptr, *down = nullptr;  // null for a row off the screen
    long long y = 0;
    void at(long long row) {
      y = row;
      const auto on = [&](long long r) {
        return static_cast<unsigned long long>(r) < static_cast<unsigned long long>(height)
                   ? pixels + r * width + cx
                   : nullptr;
      };
      up = on(cy - y), down = on(cy + y);
    }
    void inward() { at(y - 1); }
    void plot(long long x) {
      const bool left =
          static_cast<unsigned long long>(cx - x) < static_cast<unsigned long long>(width);
      const bool right =
          static_cast<unsigned long long>(cx + x) < static_cast<unsigned long long>(width);
      for (std::uint8_t* row : {up, down}) {
        if (row == nullptr) continue;
        if (left) row[-x] = colour;
        if (right) row[x] = colour;
      }
    }
  } rows{pixels, width, height, cx, cy, colour};
  if (rx <= narrow_radius && ry <= narrow_radius) {
    // A centre on the screen whose quadrant reaches no farther than the screen's far edges, as
    // most of a program's circles across an edge: the window is the whole quadrant, and the
    // trace need not test it at every point.
    if (near_x == 0 && near_y == 0 && far_x >= rx && far_y >= ry)
      trace_quadrant<long long>(rx, ry, WholeQuadrant{}, rows);
    else trace_quadrant<long long>(rx, ry, window, rows);
  } else {
    trace_quadrant<Wide>(rx, ry, window, rows);
  }
}

}  // namespace

void Screen::draw_ellipse(long long cx, long long cy, long long rx, long long ry,
                          std::uint8_t colour) noexcept {
  const long long width = mode_->width, height = mode_->height;
  if (cx + rx < 0 || cx - rx >= width || cy + ry < 0 || cy - ry >= height) return;
  if (holds_ellipse(cx, cy, rx, ry)) return draw_whole_ellipse(cx, cy, rx, ry, colour);
  // The rows the outline may cross, once rather than at every pixel.
  touch(static_cast<int>(std::max(0LL, cx - rx)), static_cast<int>(std::max(0LL, cy - ry)),
        static_cast<int>(std::min(width, cx + rx + 1)),
        static_cast<int>(std::min(height, cy + ry + 1)));
  trace_crossing(pixels_.data(), width, height, cx, cy, rx, ry, colour);
}

void Screen::draw_whole_ellipse(long long cx, long long cy, long long rx, long long ry,
                                std::uint8_t colour) noexcept {
  touch(static_cast<int>(cx - rx), static_cast<int>(cy - ry), static_cast<int>(cx + rx) + 1,
        static_cast<int>(cy + ry) + 1);
  const std::ptrdiff_t width = mode_->width;
  trace_whole(pixels_.data() + cy * width + cx, width, rx, ry, colour);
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
  touch_cells(row, row, column, column);
  if (mode_->graphics()) draw_glyph(row, column, code);
}

void Screen::put_text(int row, int column, std::string_view text) {
  const int last = column + static_cast<int>(text.size()) - 1;
  std::memcpy(&cells_[cell_index(row, column)], text.data(), text.size());
  touch_cells(row, row, column, last);
  if (!mode_->graphics()) return;
  const std::ptrdiff_t width = mode_->width;
  std::uint8_t* p = &pixels_[index((column - 1) * 8, (row - 1) * mode_->cell_height)];
  const auto glyphs = [&](const auto& font) {
    for (const char c : text) {
      store_glyph(p, width, font[static_cast<std::uint8_t>(c)]);
      p += 8;
    }
  };
  switch (mode_->cell_height) {
    case 8: glyphs(font_8x8); break;
    case 14: glyphs(font_8x14); break;
    default: glyphs(font_8x16); break;
  }
}

void Screen::draw_glyph(int row, int column, std::uint8_t code) {
  const std::ptrdiff_t width = mode_->width;
  std::uint8_t* p = &pixels_[index((column - 1) * 8, (row - 1) * mode_->cell_height)];
  switch (mode_->cell_height) {
    case 8: store_glyph(p, width, font_8x8[code]); break;
    case 14: store_glyph(p, width, font_8x14[code]); break;
    default: store_glyph(p, width, font_8x16[code]); break;
  }
}

void Screen::scroll_up(int first_row, int last_row) {
  // Rows counted from 1, first_row no later than last_row.
  const auto first = static_cast<std::size_t>(first_row), last = static_cast<std::size_t>(last_row);
  const auto columns = static_cast<std::size_t>(mode_->columns);
  auto* cells = cells_.data();
  std::memmove(cells + (first - 1) * columns, cells + first * columns, (last - first) * columns);
  std::memset(cells + (last - 1) * columns, ' ', columns);
  touch_cells(first_row, last_row, 1, mode_->columns);
  if (!mode_->graphics()) return;
  const auto line =
      static_cast<std::size_t>(mode_->width) * static_cast<std::size_t>(mode_->cell_height);
  auto* pixels = pixels_.data();
  std::memmove(pixels + (first - 1) * line, pixels + first * line, (last - first) * line);
  std::memset(pixels + (last - 1) * line, 0, line);
}

void Screen::invert_cell(int row, int column) {
  if (!mode_->graphics()) return;
  touch_cells(row, row, column, column);
  for (int gy = 0; gy < mode_->cell_height; ++gy) {
    std::uint8_t* p = &pixels_[index((column - 1) * 8, (row - 1) * mode_->cell_height + gy)];
    for (int gx = 0; gx < 8; ++gx) p[gx] ^= 15;
  }
}

}  // namespace sixteen
