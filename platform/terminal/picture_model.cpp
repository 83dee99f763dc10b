// The terminal picture's pure part: layout, reduction, palette snapping, bright in front.
#include "picture_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "services/graphics/screen.hpp"

namespace sixteen::terminal {

namespace {

// Both counts must be usable: one bad number makes the whole size untold, so callers may divide by
// either.
bool cells_told(int columns, int rows) {
  return columns > 0 && rows > 0 && columns <= most_terminal_cells && rows <= most_terminal_cells;
}

// A cell with one bad side comes back as 0 x 0, never half known, which lets callers test the
// width alone.
CellPixels in_range(CellPixels cell) {
  const bool known = cell.width > 0 && cell.height > 0 && cell.width <= most_cell_pixels &&
                     cell.height <= most_cell_pixels;
  return known ? cell : CellPixels{};
}

}  // namespace

// Whole-number division drops the remainder: 1000 pixels over 80 columns give a 12 pixel cell.
// Fewer pixels than cells give 0, which in_range turns into an unknown cell.
CellPixels cell_of(int columns, int rows, int x_pixels, int y_pixels) {
  if (!cells_told(columns, rows) || x_pixels <= 0 || y_pixels <= 0) return {};
  return in_range({x_pixels / columns, y_pixels / rows});
}

CellPixels answered_cell(int cell_width, int cell_height, int window_width, int window_height,
                         int columns, int rows) {
  const CellPixels cell = in_range({cell_width, cell_height});
  // The cell's own answer wins over the window's. The window is checked here because cell_of sets
  // no upper limit on pixels; on that path `cell` is already 0 x 0.
  if (cell.width > 0 || window_width > most_window_pixels || window_height > most_window_pixels)
    return cell;
  return cell_of(columns, rows, window_width, window_height);
}

Layout fit_terminal(int columns, int rows, int x_pixels, int y_pixels, CellPixels cell) {
  cell = in_range(cell);
  // Pixels told with the size come first; `cell` steps in only when they give no usable cell. The
  // products divide evenly again in fit_layout, which so finds exactly `cell`.
  if (cell_of(columns, rows, x_pixels, y_pixels).width == 0 && cells_told(columns, rows) &&
      cell.width > 0) {
    // At most 65535 cells of 1000 pixels: no overflow.
    x_pixels = columns * cell.width;
    y_pixels = rows * cell.height;
  }
  return fit_layout(columns, rows, x_pixels, y_pixels);
}

Layout fit_layout(int columns, int rows, int x_pixels, int y_pixels) {
  if (!cells_told(columns, rows)) {
    columns = 80;
    rows = 24;
  }
  Layout layout;
  layout.columns = columns;
  layout.rows = rows;
  const CellPixels cell = cell_of(columns, rows, x_pixels, y_pixels);
  layout.cell_width = cell.width;
  layout.cell_height = cell.height;
  // Every mode is shown 4:3, in the rows above the text line; a cell is taken as half as wide
  // as it is high unless the terminal says otherwise.
  const double cell_aspect = layout.cell_width > 0 && layout.cell_height > 0
                                 ? static_cast<double>(layout.cell_height) / layout.cell_width
                                 : 2.0;
  // A terminal wider than the widest mode's pixels gets the picture at that size, centred.
  const int most_columns = std::min(layout.columns, most_picture_columns);
  // One row is kept for the text line. On 80x24 with no pixels told, the height is 23 and the
  // width 23 * 2 * 4 / 3, rounded to 61; the picture then starts at column 10, row 1, with the
  // text in row 24.
  int height = std::max(layout.rows - 1, 1);
  int width = static_cast<int>(std::lround(height * cell_aspect * 4 / 3));
  // Too wide for the terminal, so the width decides and the height follows: 40x24 gives 40 columns
  // and 40 * 3 / 8 = 15 rows, from row 5, with the text in row 20.
  if (width > most_columns) {
    width = most_columns;
    height = std::max(1, static_cast<int>(std::lround(width * 3 / (4 * cell_aspect))));
  }
  layout.width = std::max(width, 1);
  layout.height = height;
  layout.left = (layout.columns - layout.width) / 2 + 1;
  layout.top = std::max((layout.rows - (layout.height + 1)) / 2 + 1, 1);
  // On a terminal of one row the picture still gets a row, so the text line has to share it.
  layout.text_row = std::min(layout.top + layout.height, layout.rows);
  return layout;
}

ImageGeometry pixel_image(const Layout& layout) {
  ImageGeometry image;
  // Each cell gets a whole number of image pixels, so cell borders fall on pixel borders. At 160
  // columns the limit is 2560 / 160 = 16: a 10 pixel cell keeps 10, a 20 pixel cell gets 16. An
  // unknown cell counts as 1 pixel. The layout's width and height must not be 0.
  image.cell_width = std::clamp(most_image_width / layout.width, 1, std::max(layout.cell_width, 1));
  image.cell_height =
      std::clamp(most_image_height / layout.height, 1, std::max(layout.cell_height, 1));
  image.width = layout.width * image.cell_width;
  image.height = layout.height * image.cell_height;
  return image;
}

namespace {

// The squared distance is enough, since results are only compared; its largest value, 3 * 255 *
// 255, fits an int.
int distance(std::uint32_t rgb, int r, int g, int b) {
  const int dr = static_cast<int>(rgb >> 16 & 0xFF) - r, dg = static_cast<int>(rgb >> 8 & 0xFF) - g,
            db = static_cast<int>(rgb & 0xFF) - b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

int nearest_of_16(std::uint32_t rgb) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    const Rgb& c = default_palette[i];
    const Rgb& b = default_palette[best];
    // Strictly less, so of two equally near colours the lower index stays.
    if (distance(rgb, c.r, c.g, c.b) < distance(rgb, b.r, b.g, b.b)) best = i;
  }
  return best;
}

// Finds the nearest cube colour channel by channel, then the nearest grey, and takes the grey only
// when it is strictly nearer. For 0x555555 the cube offers 95 a channel (code 59, distance 300)
// and the greys 88 (distance 27), so the result is 232 + 8 = 240.
int nearest_of_256(std::uint32_t rgb) {
  static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(levels[i] - v) < std::abs(levels[best] - v)) best = i;
    return best;
  };
  const int r = level(static_cast<int>(rgb >> 16 & 0xFF)),
            g = level(static_cast<int>(rgb >> 8 & 0xFF)), b = level(static_cast<int>(rgb & 0xFF));
  const int cube = 16 + 36 * r + 6 * g + b;
  const int cube_distance = distance(rgb, levels[r], levels[g], levels[b]);
  const int mean = static_cast<int>(((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3);
  // The 5 rounds to the nearest step of 10; the clamp holds near-white at the last grey, as a mean
  // of 255 would give step 25.
  const int grey = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const int grey_value = 8 + 10 * grey;
  return distance(rgb, grey_value, grey_value, grey_value) < cube_distance ? 232 + grey : cube;
}

// Snapping to the 16 first makes every shade near a palette colour yield that colour's one code.
// The image outputs take the last branch too and get 0xRRGGBB.
int colour_code(Output output, std::uint32_t rgb) {
  const int colour = nearest_of_16(rgb);
  if (output == Output::colours16) return colour;
  const Rgb& c = default_palette[colour];
  const auto exact = static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);  // each 0 to 255
  return output == Output::colours256 ? nearest_of_256(exact) : static_cast<int>(exact);
}

namespace {

// The long long factor keeps the product from overflowing before the division.
int edge(int i, int from, int to) { return static_cast<int>(1LL * i * from / to); }

}  // namespace

// Reducing 640 pixels to 80 points, point 3 covers [24, 32). When points outnumber pixels the two
// edges can meet: with 320 pixels on 640 points, point 2 starts and ends at 1, and the maximum
// widens it to [1, 2) so that no point is empty.
Span frame_span(int first_point, int end_point, int size, int points) {
  const int first = edge(first_point, size, points);
  return {first, std::max(edge(end_point, size, points), edge(end_point - 1, size, points) + 1)};
}

// Spans are taken from coordinates in the whole picture, so a part reduced alone matches the same
// part of a full reduction. `out` is where the point (left, top) goes, not the picture's origin.
void reduce(const Frame& frame, int width, int height, int left, int top, int right, int bottom,
            int channels, std::uint8_t* out, long stride) {
  for (int y = top; y < bottom; ++y) {
    const Span ys = frame_span(y, y + 1, frame.height, height);
    std::uint8_t* to = out + (y - top) * stride;
    for (int x = left; x < right; ++x, to += channels) {
      const Span xs = frame_span(x, x + 1, frame.width, width);
      int colour = 0;
      if (xs.end - xs.first == 1 && ys.end - ys.first == 1) {  // the frame the smaller: no choice
        colour = frame.pixels[static_cast<std::size_t>(ys.first * frame.width + xs.first)] & 15;
      } else {
        int counts[16] = {};
        for (int sy = ys.first; sy < ys.end; ++sy) {
          const std::uint8_t* row =
              frame.pixels + static_cast<std::size_t>(sy) * static_cast<std::size_t>(frame.width);
          for (int sx = xs.first; sx < xs.end; ++sx) ++counts[row[sx] & 15];
        }
        // Black starts as the choice and loses to any other colour present: six black pixels and
        // two of colour 7 give 7. Among the others a tie goes to the lower index.
        for (int c = 1; c < 16; ++c)
          if (counts[c] > 0 && (colour == 0 || counts[c] > counts[colour])) colour = c;
      }
      const Rgb& c = default_palette[colour];
      to[0] = c.r;
      to[1] = c.g;
      to[2] = c.b;
      if (channels == 4) to[3] = 0xFF;
    }
  }
}

namespace {

// Indexed by the quadrants shown: bits top left, top right, bottom left, bottom right.
constexpr char32_t by_quadrants[16] = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};

// The quadrant symbol that shows the others; false for a symbol of another kind.
bool complement(char32_t& symbol) {
  const auto* found = std::find(std::begin(by_quadrants), std::end(by_quadrants), symbol);
  if (found == std::end(by_quadrants)) return false;
  // Each index bit is a quadrant, so 15 minus the index flips all four: the upper half, 3, becomes
  // the lower half, 12.
  symbol = by_quadrants[15 - (found - std::begin(by_quadrants))];
  return true;
}

}  // namespace

void bright_in_front(Cell& cell) {
  if (!complement(cell.symbol)) return;
  // A foreground that was not shown becomes black, since -1 is no colour to put behind: a space on
  // 12 turns into a full block of 12 on 0.
  const int background = std::max(cell.foreground, 0);
  cell.foreground = cell.background;
  cell.background = background;
}

Cell swapped(Cell cell) {
  // complement changes the symbol, so it must come last, after both colours are known to be shown.
  if (cell.foreground >= 0 && cell.background >= 0 && complement(cell.symbol))
    std::swap(cell.foreground, cell.background);
  return cell;
}

Cell cheapest_cell(Cell cell, bool bright_backgrounds_dark) {
  // With both colours bright an exchange would gain nothing. This has to precede the one-colour
  // test, which relies on a bright space having become a full block.
  if (bright_backgrounds_dark && cell.background >= 8 && cell.foreground < 8) bright_in_front(cell);
  if (cell.symbol == U'\u2588' ||
      (cell.symbol != U' ' && cell.foreground == cell.background && cell.foreground >= 0)) {
    // A space on 12 ends here as a full block of 12 when bright backgrounds turn dark; otherwise
    // it stays a space on 12.
    if (bright_backgrounds_dark && cell.foreground >= 8) return {U'\u2588', cell.foreground, -1};
    return {U' ', -1, cell.foreground};
  }
  // Dropping the unseen colour also makes spaces that look alike compare equal.
  if (cell.symbol == U' ') cell.foreground = -1;
  return cell;
}

}  // namespace sixteen::terminal
