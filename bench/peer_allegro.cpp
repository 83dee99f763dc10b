// Allegro 4 without a display: the library set up with no system driver, which memory bitmaps
// do not need, and its 8-bit bitmap written in palette indices as they are.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "peers.hpp"

#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

namespace sixteen::bench {

namespace {

class AllegroScreen final : public PeerScreen {
 public:
  AllegroScreen(int width, int height) {
    // Once for the process; memory bitmaps need nothing more.
    static const bool ready = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
    if (!ready) throw std::runtime_error(allegro_error);
    bitmap_ = create_bitmap_ex(8, width, height);
    if (bitmap_ == nullptr) throw std::runtime_error("Allegro 4: no memory for the bitmap");
    clear_bitmap(bitmap_);
  }
  ~AllegroScreen() override { destroy_bitmap(bitmap_); }
  AllegroScreen(const AllegroScreen&) = delete;
  AllegroScreen& operator=(const AllegroScreen&) = delete;

  void replay(const std::vector<Op>& ops) override {
    BITMAP* const b = bitmap_;
    for (const Op& op : ops) {
      switch (op.figure) {
        case Figure::pixel: putpixel(b, op.a, op.b, op.colour); break;
        case Figure::line: line(b, op.a, op.b, op.c, op.d, op.colour); break;
        case Figure::box: rect(b, op.a, op.b, op.c, op.d, op.colour); break;
        case Figure::fill: rectfill(b, op.a, op.b, op.c, op.d, op.colour); break;
        case Figure::ellipse:
          if (op.c == op.d) circle(b, op.a, op.b, op.c, op.colour);
          else ellipse(b, op.a, op.b, op.c, op.d, op.colour);
          break;
        case Figure::clear: clear_bitmap(b); break;
      }
    }
  }

  std::vector<std::uint8_t> bytes() const override {
    const auto width = static_cast<std::size_t>(bitmap_->w);
    std::vector<std::uint8_t> out(width * static_cast<std::size_t>(bitmap_->h));
    for (int y = 0; y < bitmap_->h; ++y)
      std::memcpy(&out[static_cast<std::size_t>(y) * width], bitmap_->line[y], width);
    return out;
  }

 private:
  BITMAP* bitmap_ = nullptr;
};

}  // namespace

std::unique_ptr<PeerScreen> open_allegro4(int width, int height) {
  return std::make_unique<AllegroScreen>(width, height);
}

}  // namespace sixteen::bench
