// libgd on a palette image: the 16 colours allocated in order, so that a colour's index is its
// number, and the image's rows read as they are.
#include <gd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "peers.hpp"
#include "services/graphics/screen.hpp"

namespace sixteen::bench {

namespace {

// Owns one libgd palette image and draws the figures into it. An op's colour can be passed on as a
// palette index, because the constructor allocates the 16 colours in order on a new image, which
// hands out indices from 0 up. A new palette image is filled with index 0, so it starts out as if
// cleared.
class GdScreen final : public PeerScreen {
 public:
  GdScreen(int width, int height) : image_(gdImageCreate(width, height)) {
    if (image_ == nullptr) throw std::runtime_error("libgd: no memory for the image");
    for (const Rgb& c : default_palette) gdImageColorAllocate(image_, c.r, c.g, c.b);
  }
  ~GdScreen() override { gdImageDestroy(image_); }
  // The destructor frees the image, so a copy would free it twice.
  GdScreen(const GdScreen&) = delete;
  GdScreen& operator=(const GdScreen&) = delete;

  void replay(const std::vector<Op>& ops) override {
    const gdImagePtr im = image_;
    for (const Op& op : ops) {
      switch (op.figure) {
        case Figure::pixel: gdImageSetPixel(im, op.a, op.b, op.colour); break;
        case Figure::line: gdImageLine(im, op.a, op.b, op.c, op.d, op.colour); break;
        case Figure::box:
          // The corners are put in order first: a box from (30, 25) to (20, 18) is drawn from (20,
          // 18) to (30, 25).
          gdImageRectangle(im, std::min(op.a, op.c), std::min(op.b, op.d), std::max(op.a, op.c),
                           std::max(op.b, op.d), op.colour);
          break;
        case Figure::fill: gdImageFilledRectangle(im, op.a, op.b, op.c, op.d, op.colour); break;
        // Its ellipse takes the whole width and height.
        case Figure::ellipse: gdImageEllipse(im, op.a, op.b, 2 * op.c, 2 * op.d, op.colour); break;
        // The far corner is part of the rectangle, hence sx - 1 and sy - 1.
        case Figure::clear: gdImageFilledRectangle(im, 0, 0, im->sx - 1, im->sy - 1, 0); break;
      }
    }
  }

  std::vector<std::uint8_t> bytes() const override {
    const auto width = static_cast<std::size_t>(image_->sx);
    std::vector<std::uint8_t> out(width * static_cast<std::size_t>(image_->sy));
    // libgd keeps an array of row pointers, so the rows need not be adjacent in memory and are
    // copied one at a time.
    for (int y = 0; y < image_->sy; ++y)
      std::memcpy(&out[static_cast<std::size_t>(y) * width], image_->pixels[y], width);
    return out;
  }

 private:
  gdImagePtr image_;
};

}  // namespace

std::unique_ptr<PeerScreen> open_libgd(int width, int height) {
  return std::make_unique<GdScreen>(width, height);
}

}  // namespace sixteen::bench
