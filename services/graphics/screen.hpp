// The screen: the current display mode, its framebuffer of colour indices and its text grid.
//
// Everything here works on whole pixels and cells that are already rounded; the Real-facing
// services (rounding, colours, range checks) are in graphics.cpp. Drawing only changes memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sixteen {

// Memory that comes zeroed from calloc, its elements left as they come: a new mode's framebuffer,
// fresh pages from the system, costs only the pages that are drawn on.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  explicit ZeroedAllocator(const ZeroedAllocator<U>& /*other*/) noexcept {}
  T* allocate(std::size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t /*n*/) noexcept { std::free(p); }
  template <typename U>
  void construct(U* /*p*/) noexcept {}  // zero already
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(ZeroedAllocator /*a*/, ZeroedAllocator /*b*/) { return true; }
};

struct ModeInfo {
  int mode;             // 0 for the text screen, else 7, 9 or 12
  int width, height;    // pixels (the text screen's are those of its 8x16 cells)
  int columns, rows;    // text grid
  int cell_height;      // cells are 8 pixels wide
  float circle_aspect;  // height over width of a circle's radii
  bool graphics() const { return mode != 0; }
};

// The table of modes; nullptr for a mode that does not exist.
const ModeInfo* find_mode(int mode);
const ModeInfo& text_mode();

struct Rgb {
  std::uint8_t r, g, b;
};
// The standard default palette of the 16 colours.
extern const Rgb default_palette[16];

inline constexpr std::uint8_t text_colour = 7;  // light grey on black

class Screen {
 public:
  Screen();

  const ModeInfo& mode() const { return *mode_; }
  // Switches to `mode` and clears pixels and text grid.
  void set_mode(const ModeInfo& mode);

  // The framebuffer of a graphics screen: one colour index (0..15) a pixel, row after row.
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  // What the screen shows, mode().width by mode().height colour indices: the framebuffer, or the
  // text screen drawn in its 8x16 cells.
  std::vector<std::uint8_t> image() const;
  std::uint8_t pixel(int x, int y) const { return pixels_[index(x, y)]; }
  // Unsigned, a negative coordinate is past every width: one comparison an axis.
  bool on_screen(long long x, long long y) const {
    return static_cast<unsigned long long>(x) < static_cast<unsigned long long>(mode_->width) &&
           static_cast<unsigned long long>(y) < static_cast<unsigned long long>(mode_->height);
  }

  // Pixel primitives; coordinates may lie anywhere, only the part on the screen is drawn.
  // noexcept: a call of them from a service, which has an end to unwind, is then a plain call,
  // not one through the WebAssembly build's exception trampolines.
  void clear() noexcept;
  void set_pixel(long long x, long long y, std::uint8_t colour) {
    if (!on_screen(x, y)) return;
    touch_rows(static_cast<int>(y), static_cast<int>(y) + 1);
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(mode_->width) +
            static_cast<std::size_t>(x)] = colour;
  }
  void draw_line(long double x1, long double y1, long double x2, long double y2,
                 std::uint8_t colour) noexcept;
  // A line whose ends are both on the screen, unchecked (the drawing calls' fast path, which has
  // tested them): what draw_line draws after clipping.
  void draw_segment(long long x1, long long y1, long long x2, long long y2,
                    std::uint8_t colour) noexcept;
  void fill_box(long long x1, long long y1, long long x2, long long y2,
                std::uint8_t colour) noexcept;
  // A box's outline whose corners are both on the screen, unchecked (the box's fast path, which
  // has tested them): the pixels of its four sides drawn as lines, each row and column once.
  void draw_outline(long long x1, long long y1, long long x2, long long y2,
                    std::uint8_t colour) noexcept;
  // Radii up to largest_radius (reach.hpp); only the part of the outline that can reach the
  // screen is traced, in about as many steps as the screen's width and height.
  void draw_ellipse(long long cx, long long cy, long long rx, long long ry,
                    std::uint8_t colour) noexcept;
  // Whether an ellipse lies wholly on the screen, and one that does, unchecked (the circle's fast
  // path, which has tested it): what draw_ellipse draws then.
  bool holds_ellipse(long long cx, long long cy, long long rx, long long ry) const {
    return cx - rx >= 0 && cx + rx < mode_->width && cy - ry >= 0 && cy + ry < mode_->height;
  }
  void draw_whole_ellipse(long long cx, long long cy, long long rx, long long ry,
                          std::uint8_t colour) noexcept;

  // Text grid, rows and columns from 1; a character is a code page 866 byte.
  std::uint8_t cell(int row, int column) const;
  std::string row_text(int row) const;  // the row's bytes, trailing blanks cut
  void put_char(int row, int column, std::uint8_t code);
  // The characters of `text` from `column` on, all of them within the row.
  void put_text(int row, int column, std::string_view text);
  // Rows first_row..last_row move up by one; last_row becomes blank (colour 0 on graphics).
  void scroll_up(int first_row, int last_row);
  // Each pixel of the cell becomes its colour exclusive-or 15 (the input cursor).
  void invert_cell(int row, int column);

  // The part of image() drawn on since it was last taken: columns left to right - 1 of rows top
  // to bottom - 1, none when it is empty; taking it starts the count again. For the one observer
  // that compares frames (a recording), which then looks there only.
  struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
  };
  Area take_touched() const {
    Area area = touched_;
    if (top_touched_ < bottom_touched_)
      area = area.empty() ? Area{0, top_touched_, mode_->width, bottom_touched_}
                          : Area{0, std::min(area.top, top_touched_), mode_->width,
                                 std::max(area.bottom, bottom_touched_)};
    touched_ = untouched;
    top_touched_ = std::numeric_limits<int>::max(), bottom_touched_ = 0;
    return area.empty() ? Area{} : area;
  }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(mode_->width) +
           static_cast<std::size_t>(x);
  }
  // The cell of a row and a column counted from 1.
  std::size_t cell_index(int row, int column) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(mode_->columns) +
           static_cast<std::size_t>(column - 1);
  }
  void draw_glyph(int row, int column, std::uint8_t code);
  // Columns left..right - 1 of rows top..bottom - 1, within the screen, are drawn on. Each side
  // stored only when it grows, which after a program's first figures it seldom does.
  void touch(int left, int top, int right, int bottom) {
    if (left < touched_.left) [[unlikely]]
      touched_.left = left;
    if (top < touched_.top) [[unlikely]]
      touched_.top = top;
    if (right > touched_.right) [[unlikely]]
      touched_.right = right;
    if (bottom > touched_.bottom) [[unlikely]]
      touched_.bottom = bottom;
  }
  // A point keeps only its row, the whole row counted as drawn on: two comparisons, not four.
  void touch_rows(int top, int bottom) {
    if (top < top_touched_) [[unlikely]]
      top_touched_ = top;
    if (bottom > bottom_touched_) [[unlikely]]
      bottom_touched_ = bottom;
  }
  void touch_all() { touch(0, 0, mode_->width, mode_->height); }
  void touch_cells(int first_row, int last_row, int first_column, int last_column) {
    touch((first_column - 1) * 8, (first_row - 1) * mode_->cell_height, last_column * 8,
          last_row * mode_->cell_height);
  }

  const ModeInfo* mode_;
  std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> pixels_;
  std::vector<std::uint8_t> cells_;
  static constexpr Area untouched = {std::numeric_limits<int>::max(),
                                     std::numeric_limits<int>::max(), 0, 0};
  mutable Area touched_ = untouched;  // by the figures
  mutable int top_touched_ = std::numeric_limits<int>::max(), bottom_touched_ = 0;  // by points
};

}  // namespace sixteen
