// The screen: the current display mode, its framebuffer of colour indices and its text grid.
//
// Everything here works on whole pixels and cells that are already rounded; the Real-facing
// services (rounding, colours, range checks) are in graphics.cpp. Drawing only changes memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sixteen {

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
  void clear();
  void set_pixel(long long x, long long y, std::uint8_t colour) {
    if (on_screen(x, y))
      pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(mode_->width) +
              static_cast<std::size_t>(x)] = colour;
  }
  void draw_line(long double x1, long double y1, long double x2, long double y2,
                 std::uint8_t colour);
  // A line whose ends are both on the screen: what draw_line draws after clipping.
  void draw_segment(long long x1, long long y1, long long x2, long long y2, std::uint8_t colour);
  void fill_box(long long x1, long long y1, long long x2, long long y2, std::uint8_t colour);
  void draw_ellipse(long long cx, long long cy, long long rx, long long ry, std::uint8_t colour);

  // Text grid, rows and columns from 1; a character is a code page 866 byte.
  std::uint8_t cell(int row, int column) const;
  std::string row_text(int row) const;  // the row's bytes, trailing blanks cut
  void put_char(int row, int column, std::uint8_t code);
  // Rows first_row..last_row move up by one; last_row becomes blank (colour 0 on graphics).
  void scroll_up(int first_row, int last_row);
  // Each pixel of the cell becomes its colour exclusive-or 15 (the input cursor).
  void invert_cell(int row, int column);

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
  bool screen_inside(long long cx, long long cy, long long rx, long long ry) const;

  const ModeInfo* mode_;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> cells_;
};

}  // namespace sixteen
