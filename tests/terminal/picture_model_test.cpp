// Tests of the terminal picture's pure part: the layout on terminals of many sizes, the pixel
// image's size, the reduction of a frame to points, the colour codes and bright in front.
#include "platform/terminal/picture_model.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "services/graphics/screen.hpp"

namespace sixteen::terminal {
namespace {

TEST(PictureLayout, FittedToTheTerminal) {
  const struct {
    int columns, rows, x_pixels, y_pixels;
    int left, top, width, height, text_row;
  } cases[] = {
      {80, 25, 0, 0, 9, 1, 64, 24, 25},  // 4:3 of cells twice as high as wide
      {120, 40, 0, 0, 9, 1, 104, 39, 40},
      {40, 20, 0, 0, 1, 3, 40, 15, 18},         // narrow: the width decides, centred down
      {0, 0, 0, 0, 10, 1, 61, 23, 24},          // no size told: 80x24
      {400, 200, 0, 0, 41, 40, 320, 120, 160},  // at most 320 columns, centred
      {40, 13, 320, 260, 1, 1, 40, 12, 13},     // cells of 8x20 pixels
      {320, 101, 2560, 1616, 27, 1, 267, 100, 101},
      {20, 10, 0, 0, 1, 1, 20, 8, 9},  // the smallest terminal with a picture
  };
  for (const auto& c : cases) {
    const Layout layout = fit_layout(c.columns, c.rows, c.x_pixels, c.y_pixels);
    const std::string at = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    EXPECT_EQ(layout.left, c.left) << at;
    EXPECT_EQ(layout.top, c.top) << at;
    EXPECT_EQ(layout.width, c.width) << at;
    EXPECT_EQ(layout.height, c.height) << at;
    EXPECT_EQ(layout.text_row, c.text_row) << at;
    EXPECT_TRUE(layout.fits()) << at;
  }
  EXPECT_FALSE(fit_layout(19, 24, 0, 0).fits());
  EXPECT_FALSE(fit_layout(80, 9, 0, 0).fits());
}

TEST(PictureLayout, PixelImage) {
  const struct {
    int columns, rows, x_pixels, y_pixels;
    int cell_width, cell_height, width, height;
  } cases[] = {
      {40, 13, 320, 260, 8, 20, 320, 240},  // the cells' own pixels
      {320, 101, 2560, 1616, 8, 16, 2136, 1600},
      {320, 101, 3200, 3030, 8, 24, 2560, 1920},  // at most 2560x1920: fewer pixels a cell
  };
  for (const auto& c : cases) {
    const ImageGeometry image = pixel_image(fit_layout(c.columns, c.rows, c.x_pixels, c.y_pixels));
    EXPECT_EQ(image.cell_width, c.cell_width) << c.x_pixels;
    EXPECT_EQ(image.cell_height, c.cell_height) << c.x_pixels;
    EXPECT_EQ(image.width, c.width) << c.x_pixels;
    EXPECT_EQ(image.height, c.height) << c.x_pixels;
  }
}

TEST(PictureLayout, SizesNoTerminalHasAreNotTold) {
  const struct {
    const char* what;
    int cell_width, cell_height, window_width, window_height, columns, rows;
    CellPixels cell;
  } answered[] = {
      {"a cell", 10, 20, 0, 0, 80, 25, {10, 20}},
      {"a window", 0, 0, 800, 500, 80, 25, {10, 20}},
      {"the largest cell", 1000, 1000, 0, 0, 80, 25, {1000, 1000}},
      {"a cell too large", 999999, 999999, 0, 0, 3000, 3000, {}},
      {"a cell too large one way", 1001, 20, 800, 500, 80, 25, {10, 20}},
      {"a window too large", 0, 0, 2999999, 2999999, 3000, 3000, {}},
      {"a window of cells too large", 0, 0, 65535, 65535, 20, 10, {}},
      {"a window on no cells", 0, 0, 800, 500, 0, 0, {}},
  };
  for (const auto& c : answered) {
    const CellPixels cell = answered_cell(c.cell_width, c.cell_height, c.window_width,
                                          c.window_height, c.columns, c.rows);
    EXPECT_EQ(cell.width, c.cell.width) << c.what;
    EXPECT_EQ(cell.height, c.cell.height) << c.what;
  }
  EXPECT_EQ(cell_of(80, 25, 65535, 65535).width, 0);
  EXPECT_EQ(cell_of(80, 25, 800, 10).width, 0);  // less than a pixel a cell down

  const Layout none = fit_layout(0, 0, 0, 0);
  const struct {
    const char* what;
    int columns, rows, x_pixels, y_pixels;
    CellPixels cell;
    Layout as;
  } fitted[] = {
      {"a cell too large", 3000, 3000, 0, 0, {999999, 999999}, fit_layout(3000, 3000, 0, 0)},
      {"a large cell on many cells",
       3000,
       3000,
       0,
       0,
       {25, 50},
       fit_layout(3000, 3000, 75000, 150000)},
      {"the size's own pixels first", 80, 25, 800, 500, {25, 50}, fit_layout(80, 25, 800, 500)},
      {"pixels too many for the cells", 80, 25, 65535, 65535, {}, fit_layout(80, 25, 0, 0)},
      {"the most pixels there are", 1, 1, INT_MAX, INT_MAX, {}, fit_layout(1, 1, 0, 0)},
      {"cells too many", 65536, 30, 0, 0, {10, 20}, none},
      {"cells fewer than none", -3, 30, 0, 0, {10, 20}, none},
      {"the most cells there are", INT_MAX, INT_MAX, INT_MAX, INT_MAX, {1000, 1000}, none},
  };
  for (const auto& c : fitted)
    EXPECT_EQ(fit_terminal(c.columns, c.rows, c.x_pixels, c.y_pixels, c.cell), c.as) << c.what;
  const Layout large = fit_terminal(3000, 3000, 0, 0, {25, 50});
  EXPECT_EQ(large.cell_width, 25);
  EXPECT_EQ(large.cell_height, 50);
  EXPECT_EQ(none.columns, 80);
  EXPECT_EQ(none.rows, 24);
}

// The frame reduced to `width` x `height` points, as palette indices.
std::vector<int> reduced(const std::vector<std::uint8_t>& pixels, int frame_width, int width,
                         int height) {
  const Frame frame{pixels.data(), frame_width, static_cast<int>(pixels.size()) / frame_width};
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
  reduce(frame, width, height, 0, 0, width, height, 3, rgb.data(), width * 3);
  std::vector<int> colours;
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    colours.push_back(
        nearest_of_16(static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2])));
  return colours;
}

TEST(PictureReduction, CommonestLitColour) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> pixels;
    int frame_width, width, height;
    std::vector<int> points;
  } cases[] = {
      {"a line one pixel wide stays", {0, 0, 0, 15, 0, 0, 0, 0}, 4, 2, 1, {0, 15}},
      {"the commonest lit colour", {1, 2, 2, 0, 0, 0, 0, 0}, 8, 1, 1, {2}},
      {"a tie goes to the lower colour", {3, 1, 1, 3}, 4, 1, 1, {1}},
      {"black only where nothing is lit", {0, 0, 4, 0}, 2, 1, 2, {0, 4}},
      {"high bits ignored", {0x1F, 0x1F}, 2, 1, 1, {15}},
      {"a smaller frame repeated", {1, 2}, 2, 4, 1, {1, 1, 2, 2}},
      {"uneven steps cover every pixel", {0, 0, 5, 0, 0, 0, 0, 6}, 8, 3, 1, {0, 5, 6}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reduced(c.pixels, c.frame_width, c.width, c.height), c.points) << c.what;
}

TEST(PictureReduction, PartIsThatOfTheWhole) {
  std::vector<std::uint8_t> pixels(64 * 48);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 % 13);
  const Frame frame{pixels.data(), 64, 48};
  constexpr int width = 90, height = 50;  // larger across, smaller down
  std::vector<std::uint8_t> whole(width * height * 4), part(30 * 20 * 4);
  reduce(frame, width, height, 0, 0, width, height, 4, whole.data(), width * 4);
  reduce(frame, width, height, 40, 10, 70, 30, 4, part.data(), 30 * 4);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30 * 4; ++x)
      ASSERT_EQ(part[static_cast<std::size_t>(y * 30 * 4 + x)],
                whole[static_cast<std::size_t>((y + 10) * width * 4 + 40 * 4 + x)])
          << x << "," << y;
  // A run of points stands for the pixels of its points, no more.
  const Span span = frame_span(40, 70, 64, width);
  EXPECT_EQ(span.first, frame_span(40, 41, 64, width).first);
  EXPECT_EQ(span.end, frame_span(69, 70, 64, width).end);
}

TEST(PictureColours, CodesOfTheOutputs) {
  const struct {
    Output output;
    std::uint32_t rgb;
    int code;
  } cases[] = {
      {Output::colours16, 0xFFFFFF, 15},
      {Output::colours16, 0x0000A8, 1},
      {Output::colours16, 0x5050F0, 9},  // a blend snaps to the nearest of the 16
      {Output::truecolor, 0xFEFEFE, 0xFFFFFF},
      {Output::colours256, 0xFFFFFF, 231},
      {Output::colours256, 0x000000, 16},
      {Output::colours256, 0x555555, 240},  // the greys where nearer than the cube
  };
  for (const auto& c : cases) EXPECT_EQ(colour_code(c.output, c.rgb), c.code) << std::hex << c.rgb;
}

TEST(PictureColours, BrightInFront) {
  const struct {
    Cell before, after;
  } cases[] = {
      {{U'\u2598', 1, 9}, {U'\u259F', 9, 1}},  // top left dark on bright: the rest bright in front
      {{U' ', -1, 12}, {U'\u2588', 12, 0}},    // a bright blank: a full block
      {{U'\u2588', 4, 14}, {U' ', 14, 4}},
      {{U'a', 1, 9}, {U'a', 1, 9}},  // not a quadrant: as it is
  };
  for (const auto& c : cases) {
    Cell cell = c.before;
    bright_in_front(cell);
    EXPECT_EQ(cell, c.after) << static_cast<std::uint32_t>(c.before.symbol);
  }
}

TEST(PictureColours, CheapestCell) {
  const struct {
    Cell before;
    bool bright_backgrounds_dark;
    Cell after;
  } cases[] = {
      {{U'\u2588', 4, 14}, false, {U' ', -1, 4}},  // one colour: a space on it
      {{U'\u2580', 2, 2}, false, {U' ', -1, 2}},
      {{U' ', 3, 5}, false, {U' ', -1, 5}},           // a space shows no foreground
      {{U'\u2598', 1, 9}, false, {U'\u2598', 1, 9}},  // two colours: as it is
      {{U' ', -1, 12}, false, {U' ', -1, 12}},
      // Bright in front first: a bright cell is a full block, and it needs no background.
      {{U' ', -1, 12}, true, {U'\u2588', 12, -1}},
      {{U'\u2588', 12, 3}, true, {U'\u2588', 12, -1}},
      {{U'\u2588', 4, 14}, true, {U' ', -1, 4}},  // after the rule, still a plain space
      {{U' ', -1, 0}, true, {U' ', -1, 0}},
      {{U'\u2598', 1, 9}, true, {U'\u259F', 9, 1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cheapest_cell(c.before, c.bright_backgrounds_dark), c.after)
        << static_cast<std::uint32_t>(c.before.symbol) << " " << c.bright_backgrounds_dark;
  EXPECT_EQ(swapped({U'\u2598', 1, 9}), (Cell{U'\u259F', 9, 1}));
  EXPECT_EQ(swapped({U'\u2584', 0, 7}), (Cell{U'\u2580', 7, 0}));
  EXPECT_EQ(swapped({U' ', -1, 4}), (Cell{U' ', -1, 4}));  // one colour: nothing to swap
  EXPECT_EQ(swapped({U'a', 1, 2}), (Cell{U'a', 1, 2}));
}

}  // namespace
}  // namespace sixteen::terminal
