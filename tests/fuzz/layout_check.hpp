// What every layout of the terminal picture keeps, whatever sizes it was fitted to: shared by the
// targets that fit one.
#pragma once

#include <algorithm>
#include <string>

#include "check.hpp"
#include "platform/terminal/picture_model.hpp"

namespace sixteen::fuzz {

// The first check that fails aborts the run, so the later ones can rely on what the earlier ones
// proved.
inline void check_picture_layout(const terminal::Layout& l, const std::string& at) {
  using namespace terminal;
  FUZZ_CHECK(l.width >= 1 && l.height >= 1 && l.width <= most_picture_columns, "a picture", at);
  // Columns count from 1, so left 5 with width 76 ends at column 80.
  FUZZ_CHECK(l.left >= 1 && l.left + l.width - 1 <= l.columns, "within the columns", at);
  FUZZ_CHECK(l.text_row >= 1 && l.text_row <= l.rows, "the text line on the terminal", at);
  // A layout that does not fit has no top row or image checked.
  if (!l.fits()) return;
  FUZZ_CHECK(l.top >= 1 && l.top + l.height == l.text_row, "the text line under the picture", at);
  const ImageGeometry image = pixel_image(l);
  // A cell of unknown size is 0 by 0; max then still allows one pixel.
  FUZZ_CHECK(image.cell_width >= 1 && image.cell_width <= std::max(l.cell_width, 1) &&
                 image.cell_height >= 1 && image.cell_height <= std::max(l.cell_height, 1),
             "whole pixels a cell, no more than the cell's", at);
  FUZZ_CHECK(
      image.width == l.width * image.cell_width && image.height == l.height * image.cell_height,
      "the image fills the cells", at);
  // One pixel a cell cannot shrink further, so only then may a side pass its limit.
  FUZZ_CHECK((image.width <= most_image_width || image.cell_width == 1) &&
                 (image.height <= most_image_height || image.cell_height == 1),
             "the image within its largest size", at);
}

}  // namespace sixteen::fuzz
