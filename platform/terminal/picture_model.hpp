// The terminal picture's pure part: where the picture stands on a terminal of a given size, the
// frame reduced to the points a cell or an image shows, the palette colours as the terminal's
// colour codes, and the rule that puts a bright colour in front. No descriptors, no chafa: what
// is here is decided by its arguments alone.
#pragma once

#include <cstdint>

namespace sixteen::terminal {

// The smallest terminal a picture is drawn on.
inline constexpr int least_columns = 20, least_rows = 10;
// At two points a cell, this many columns show every pixel of the widest mode.
inline constexpr int most_picture_columns = 320;
// The largest image a pixel output sends for a picture.
inline constexpr int most_image_width = 2560, most_image_height = 1920;

// Where the picture and its text line stand on the terminal; rows and columns count from 1.
struct Layout {
  int columns = 0, rows = 0;            // the terminal's
  int cell_width = 0, cell_height = 0;  // pixels of a cell; 0 when the terminal does not tell
  int left = 1, top = 1, width = 0, height = 0;  // the picture, in cells
  int text_row = 0;                              // the line under it

  bool fits() const { return columns >= least_columns && rows >= least_rows; }
  bool operator==(const Layout&) const = default;
};

// Sizes beyond these are no terminal's: a terminal that tells one is taken as not telling it. The
// first two are as much as the kernel's own record of a terminal's size holds.
inline constexpr int most_terminal_cells = 65535, most_window_pixels = 65535;
inline constexpr int most_cell_pixels = 1000;

// The layout on a terminal of `columns` x `rows` cells and `x_pixels` x `y_pixels` pixels (0 when
// it does not tell); a terminal that tells no size is taken as 80x24.
Layout fit_layout(int columns, int rows, int x_pixels, int y_pixels);

// A cell's pixels; 0 x 0 when not known.
struct CellPixels {
  int width = 0, height = 0;
};
// The cell of a terminal of `columns` x `rows` cells and `x_pixels` x `y_pixels` pixels.
CellPixels cell_of(int columns, int rows, int x_pixels, int y_pixels);
// The cell as the terminal answered: `cell_width` x `cell_height`, else its window's pixels over
// its `columns` x `rows` cells.
CellPixels answered_cell(int cell_width, int cell_height, int window_width, int window_height,
                         int columns, int rows);
// fit_layout, with `cell` standing in for the pixels that the terminal's size does not tell.
Layout fit_terminal(int columns, int rows, int x_pixels, int y_pixels, CellPixels cell);

// The pixel outputs' image: the picture's cells filled pixel for pixel, at most
// most_image_width x most_image_height (the terminal scales a smaller one to its cells).
struct ImageGeometry {
  int cell_width = 0, cell_height = 0;  // image pixels a cell
  int width = 0, height = 0;
};
ImageGeometry pixel_image(const Layout& layout);

// What the terminal shows pictures with, best first.
enum class Output { kitty, sixels, truecolor, colours256, colours16 };

// The palette colour nearest to `rgb` (0xRRGGBB).
int nearest_of_16(std::uint32_t rgb);
// The nearest of the 256-colour palette's fixed colours (the cube and the greys; the first 16
// are the terminal's to choose).
int nearest_of_256(std::uint32_t rgb);
// The colour as the output's colour code: always one of the screen's 16, in the terminal's
// nearest to it (an index for 16 and 256 colours, 0xRRGGBB for true colour).
int colour_code(Output output, std::uint32_t rgb);

// A frame of palette indices, row by row.
struct Frame {
  const std::uint8_t* pixels = nullptr;
  int width = 0, height = 0;
};

// The frame's pixels [first, end) that the points [first_point, end_point) of a reduction to
// `points` points stand for, along one axis of `size` pixels.
struct Span {
  int first = 0, end = 0;
};
Span frame_span(int first_point, int end_point, int size, int points);

// The points [left, right) x [top, bottom) of the frame reduced to `width` x `height` points,
// written as RGB (`channels` 3) or opaque RGBA (4) from `out`, `stride` bytes a row. A point
// takes the commonest colour other than black among the pixels it stands for (the one it falls
// in, where the frame is the smaller), so a line one pixel wide stays whole at any reduction and
// a scaler after it has nothing to blend.
void reduce(const Frame& frame, int width, int height, int left, int top, int right, int bottom,
            int channels, std::uint8_t* out, long stride);

// A cell as a symbol and two colour codes; -1 for a colour the cell does not show.
struct Cell {
  char32_t symbol = 0;
  int foreground = -1, background = -1;
  bool operator==(const Cell&) const = default;
};

// Many 16-colour terminals (the Linux console among them) show a bright background as its dark
// colour: a quadrant symbol's bright background goes in front, on the complement of the symbol.
// Other cells are left as they are.
void bright_in_front(Cell& cell);

// The same points with the colours the other way round: the complement of a quadrant symbol of
// two colours. Other cells are left as they are.
Cell swapped(Cell cell);

// The cell as the output shows it at the fewest bytes: a cell of one colour is a space on it
// (unless that colour may not be a background: then a full block of it), a space has no
// foreground and a full block no background; `bright_backgrounds_dark` applies bright in front
// first. The points shown stay the same.
Cell cheapest_cell(Cell cell, bool bright_backgrounds_dark);

}  // namespace sixteen::terminal
