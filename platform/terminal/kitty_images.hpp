// The picture in the terminal's kitty images: the picture's cells cut into tiles of about 256
// pixels square, each an image of its own, placed at its cells and replaced by id when its part
// of the frame changes; only the tiles that changed are sent, compressed with zlib. The number
// of images the terminal keeps is the number of tiles, whatever the program draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture_model.hpp"

namespace sixteen::terminal {

class KittyImages {
 public:
  // Appends to `out` the images of the tiles of `frame` that changed since the frame of the call
  // before, or of every tile when `full` (the terminal shows none of them) or the frame's size
  // changed. The layout must be the one of the call before unless `full`.
  void render(const Frame& frame, const Layout& layout, bool full, std::string& out);

  // Cells a tile, across and down, for an image of `image`'s cell size.
  static int tile_columns(const ImageGeometry& image);
  static int tile_rows(const ImageGeometry& image);

 private:
  bool changed(const Frame& frame, Span xs, Span ys) const;
  void send_tile(const Frame& frame, const Layout& layout, const ImageGeometry& image, int id,
                 int column, int row, int columns, int rows, std::string& out);

  std::vector<std::uint8_t> previous_;  // the frame of the call before
  int previous_width_ = 0, previous_height_ = 0;
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> compressed_;
};

}  // namespace sixteen::terminal
