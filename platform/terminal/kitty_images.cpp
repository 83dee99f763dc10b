// Kitty images of the picture, tile by tile, zlib-compressed.
#include "kitty_images.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "escapes.hpp"

namespace sixteen::terminal {

namespace {

constexpr int tile_pixels = 256;
// Base64 bytes a chunk of an image's data, the most the protocol allows.
constexpr std::size_t chunk_size = 4096;

void base64(std::string& out, const std::uint8_t* data, std::size_t size) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Three bytes: 24 bits, never negative.
    const auto v = static_cast<unsigned>(data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
    out += digits[v >> 18];
    out += digits[v >> 12 & 63];
    out += digits[v >> 6 & 63];
    out += digits[v & 63];
  }
  if (i < size) {
    const auto v = static_cast<unsigned>(data[i] << 16 | (i + 1 < size ? data[i + 1] << 8 : 0));
    out += digits[v >> 18];
    out += digits[v >> 12 & 63];
    out += i + 1 < size ? digits[v >> 6 & 63] : '=';
    out += '=';
  }
}

}  // namespace

int KittyImages::tile_columns(const ImageGeometry& image) {
  return std::max(1, tile_pixels / image.cell_width);
}

int KittyImages::tile_rows(const ImageGeometry& image) {
  return std::max(1, tile_pixels / image.cell_height);
}

void KittyImages::render(const Frame& frame, const Layout& layout, bool full, std::string& out) {
  if (frame.width != previous_width_ || frame.height != previous_height_) full = true;
  const ImageGeometry image = pixel_image(layout);
  // Every image goes, the tiles' of another layout too.
  if (full) out += "\x1b_Ga=d,d=A,q=2\x1b\\";
  const int across = tile_columns(image), down = tile_rows(image);
  for (int row = 0, id = 1; row < layout.height; row += down) {
    const int rows = std::min(down, layout.height - row);
    const Span ys = frame_span(row * image.cell_height, (row + rows) * image.cell_height,
                               frame.height, image.height);
    for (int column = 0; column < layout.width; column += across, ++id) {
      const int columns = std::min(across, layout.width - column);
      const Span xs = frame_span(column * image.cell_width, (column + columns) * image.cell_width,
                                 frame.width, image.width);
      if (full || changed(frame, xs, ys))
        send_tile(frame, layout, image, id, column, row, columns, rows, out);
    }
  }
  previous_.assign(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.width) *
                                                    static_cast<std::size_t>(frame.height));
  previous_width_ = frame.width;
  previous_height_ = frame.height;
}

bool KittyImages::changed(const Frame& frame, Span xs, Span ys) const {
  for (int y = ys.first; y < ys.end; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                           static_cast<std::size_t>(xs.first);
    if (std::memcmp(frame.pixels + at, previous_.data() + at,
                    static_cast<std::size_t>(xs.end - xs.first)) != 0)
      return true;
  }
  return false;
}

void KittyImages::send_tile(const Frame& frame, const Layout& layout, const ImageGeometry& image,
                            int id, int column, int row, int columns, int rows, std::string& out) {
  const int width = columns * image.cell_width, height = rows * image.cell_height;
  const int left = column * image.cell_width, top = row * image.cell_height;
  rgb_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  reduce(frame, image.width, image.height, left, top, left + width, top + height, 3, rgb_.data(),
         static_cast<long>(width) * 3);
  uLongf size = compressBound(static_cast<uLong>(rgb_.size()));
  compressed_.resize(size);
  if (compress2(compressed_.data(), &size, rgb_.data(), static_cast<uLong>(rgb_.size()),
                Z_BEST_SPEED) != Z_OK)
    return;  // out of memory: the tile waits for its next change
  std::string data;
  base64(data, compressed_.data(), size);

  cup(out, layout.top + row, layout.left + column);
  // Quiet (no answers among the keys), the cursor left where it is, placement 1 of image `id`
  // replaced with the new one.
  out += "\x1b_Ga=T,f=24,o=z,q=2,C=1,i=" + std::to_string(id) + ",p=1,s=" + std::to_string(width) +
         ",v=" + std::to_string(height) + ",c=" + std::to_string(columns) +
         ",r=" + std::to_string(rows);
  for (std::size_t at = 0; at == 0 || at < data.size(); at += chunk_size) {
    const std::size_t n = std::min(chunk_size, data.size() - at);
    if (at > 0) out += "\x1b_G";
    out += at + n < data.size() ? (at > 0 ? "m=1;" : ",m=1;") : (at > 0 ? "m=0;" : ",m=0;");
    out.append(data, at, n);
    out += "\x1b\\";
  }
}

}  // namespace sixteen::terminal
