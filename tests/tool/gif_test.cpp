// The GIF encoder on its own, read back with giflib's decoder: frames composed as a viewer
// composes them, delays past GIF's limit, frames of several sizes, out-of-range calls.
#include "platform/files/gif.hpp"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace sixteen::gif {
namespace {

struct Frame {
  std::vector<std::uint8_t> picture;  // the whole picture after the frame
  int delay;
};

struct Decoded {
  int width = 0, height = 0, colours = 0;
  std::vector<Frame> frames;
};

Decoded decode(const std::string& file) {
  struct Source {
    const std::string* bytes;
    std::size_t at = 0;
  } source{&file};
  const auto read = [](GifFileType* gif, GifByteType* out, int length) {
    auto* s = static_cast<Source*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(length), s->bytes->size() - s->at);
    std::copy_n(s->bytes->data() + s->at, n, out);
    s->at += n;
    return static_cast<int>(n);
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read, &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) throw std::runtime_error("cannot decode");
  Decoded out{gif->SWidth, gif->SHeight, gif->SColorMap->ColorCount, {}};
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(out.width * out.height), 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const std::uint8_t index = image.RasterBits[y * d.Width + x];
        if (index != control.TransparentColor)
          picture[static_cast<std::size_t>((d.Top + y) * out.width + d.Left + x)] = index;
      }
    out.frames.push_back({picture, control.DelayTime});
  }
  DGifCloseFile(gif, &error);
  return out;
}

std::vector<std::uint8_t> filled(int width, int height, std::uint8_t colour) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), colour);
}

TEST(GifEncoder, FramesComposeIntoTheScreensGiven) {
  Encoder encoder(std::span<const Rgb>(default_palette, 16));
  std::vector<std::uint8_t> a = filled(8, 4, 0), b = a, c = a;
  b[1 * 8 + 2] = 15;  // one pixel
  c[3 * 8 + 7] = 4;   // another, with the first put back
  encoder.add(a, 8, 4, 10);
  encoder.add(b, 8, 4, 6);
  encoder.add(c, 8, 4, 5);
  encoder.add(c, 8, 4, 7);  // nothing changed: the frame before is held longer
  const Decoded gif = decode(encoder.finish());
  EXPECT_EQ(gif.width, 8);
  EXPECT_EQ(gif.height, 4);
  EXPECT_EQ(gif.colours, 32);  // 16 and the index of an unchanged pixel
  ASSERT_EQ(gif.frames.size(), 3u);
  const std::vector<std::vector<std::uint8_t>> pictures = {a, b, c};
  const int delays[] = {10, 6, 12};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(gif.frames[i].picture, pictures[i]) << "frame " << i;
    EXPECT_EQ(gif.frames[i].delay, delays[i]) << "frame " << i;
  }
}

TEST(GifEncoder, LongDelaysAreHeldByFurtherFrames) {
  Encoder encoder(std::span<const Rgb>(default_palette, 16));
  const std::uint64_t delay = 2 * std::uint64_t{max_delay} + 1234;
  encoder.add(filled(4, 4, 3), 4, 4, delay);
  encoder.add(filled(4, 4, 5), 4, 4, 1);
  const Decoded gif = decode(encoder.finish());
  ASSERT_EQ(gif.frames.size(), 4u);
  std::uint64_t held = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(gif.frames[i].picture, filled(4, 4, 3));
    held += static_cast<std::uint64_t>(gif.frames[i].delay);
  }
  EXPECT_EQ(held, delay);
  EXPECT_EQ(gif.frames[3].picture, filled(4, 4, 5));
}

TEST(GifEncoder, PictureTakesTheLargestFrame) {
  Encoder encoder(std::span<const Rgb>(default_palette, 16));
  encoder.add(filled(4, 2, 1), 4, 2, 3);
  encoder.add(filled(6, 3, 2), 6, 3, 3);  // larger: the picture grows
  encoder.add(filled(2, 2, 9), 2, 2, 3);  // smaller: black beyond it
  encoder.add(filled(6, 1, 7), 6, 1, 3);  // as wide, less high
  const Decoded gif = decode(encoder.finish());
  EXPECT_EQ(gif.width, 6);
  EXPECT_EQ(gif.height, 3);
  ASSERT_EQ(gif.frames.size(), 4u);
  std::vector<std::uint8_t> row = filled(6, 3, 0);
  std::fill(row.begin(), row.begin() + 6, std::uint8_t{7});
  EXPECT_EQ(gif.frames[3].picture, row);
  EXPECT_EQ(gif.frames[1].picture, filled(6, 3, 2));
  std::vector<std::uint8_t> last = filled(6, 3, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) last[static_cast<std::size_t>(y * 6 + x)] = 9;
  EXPECT_EQ(gif.frames[2].picture, last);
}

TEST(GifEncoder, WrongCalls) {
  EXPECT_THROW(Encoder(std::span<const Rgb>()), std::invalid_argument);
  Encoder encoder(std::span<const Rgb>(default_palette, 16));
  EXPECT_THROW(encoder.add(filled(4, 4, 0), 4, 3, 1), std::invalid_argument);
  EXPECT_THROW(encoder.add({}, 0, 0, 1), std::invalid_argument);
  EXPECT_THROW(encoder.hold(5), std::logic_error);   // no frame to hold
  EXPECT_THROW(encoder.finish(), std::logic_error);  // nor to finish
}

TEST(GifShape, FourThreeRows) {
  // Mode 7's 320x200: columns doubled, rows nearest-neighbour to 480 (each 12 rows become 5).
  std::vector<std::uint8_t> mode7(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      mode7[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>((x + y) % 16);
  const std::vector<std::uint8_t> shown = shown_4_3(mode7, 320, 200);
  ASSERT_EQ(shown.size(), 640u * 480u);
  for (int y : {0, 1, 2, 3, 239, 240, 479})
    for (int x : {0, 1, 2, 639})
      EXPECT_EQ(shown[static_cast<std::size_t>(y * 640 + x)],
                mode7[static_cast<std::size_t>(y * 200 / 480 * 320 + x / 2)])
          << x << "," << y;
}

}  // namespace
}  // namespace sixteen::gif
