// The GIF encoder on its own, read back with giflib's decoder: frames composed as a viewer
// composes them, delays past GIF's limit, frames of several sizes, out-of-range calls.
#include "platform/files/gif.hpp"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

std::vector<std::uint8_t> noise(int width, int height, int colours, unsigned seed) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width * height));
  for (std::uint8_t& pixel : out) {
    seed = seed * 1103515245u + 12345u;
    pixel = static_cast<std::uint8_t>((seed >> 16) % static_cast<unsigned>(colours));
  }
  return out;
}

TEST(GifEncoder, WrongCalls) {
  EXPECT_THROW(Encoder(std::span<const Rgb>()), std::invalid_argument);
  Encoder encoder(std::span<const Rgb>(default_palette, 16));
  EXPECT_THROW(encoder.add(filled(4, 4, 0), 4, 3, 1), std::invalid_argument);
  EXPECT_THROW(encoder.add({}, 0, 0, 1), std::invalid_argument);
  EXPECT_THROW(encoder.hold(5), std::logic_error);   // no frame to hold
  EXPECT_THROW(encoder.finish(), std::logic_error);  // nor to finish
  // More values than the codes of 16 colours have room for.
  EXPECT_THROW(encoder.add(noise(64, 8, 40, 1), 64, 8, 1), std::invalid_argument);
}

// Each image of a file, from its descriptor to the end of its packed codes.
std::vector<std::string> images(const std::string& file) {
  std::vector<std::string> out;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(file.at(at)); };
  std::size_t at = 13;
  if (byte(10) & 0x80) at += 3u << ((byte(10) & 7) + 1);
  const auto skip_blocks = [&] {
    while (byte(at) != 0) at += byte(at) + 1u;
    ++at;
  };
  while (byte(at) != ';') {
    if (byte(at) == '!') {
      at += 2;
      skip_blocks();
    } else {
      const std::size_t begin = at;
      at += 11;  // the descriptor and the code size
      skip_blocks();
      out.push_back(file.substr(begin, at - begin));
    }
  }
  return out;
}

// The images of a file as giflib writes them: the file read back and written again with its
// encoder, the codes packed by its own LZW.
std::vector<std::string> images_by_giflib(const std::string& file) {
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
  GifFileType* in = DGifOpen(&source, read, &error);
  if (in == nullptr || DGifSlurp(in) != GIF_OK) throw std::runtime_error("cannot decode");
  std::string out;
  const auto write = [](GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    return length;
  };
  GifFileType* copy = EGifOpen(&out, write, &error);
  bool ok = EGifPutScreenDesc(copy, in->SWidth, in->SHeight, in->SColorResolution,
                              in->SBackGroundColor, in->SColorMap) == GIF_OK;
  for (int i = 0; ok && i < in->ImageCount; ++i) {
    const SavedImage& image = in->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    ok = EGifPutImageDesc(copy, d.Left, d.Top, d.Width, d.Height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < d.Height; ++y)
      ok = EGifPutLine(copy, image.RasterBits + static_cast<std::ptrdiff_t>(y) * d.Width,
                       d.Width) == GIF_OK;
  }
  ok = EGifCloseFile(copy, &error) == GIF_OK && ok;
  DGifCloseFile(in, &error);
  if (!ok) throw std::runtime_error("cannot encode");
  return images(out);
}

// With SIXTEEN_GIF_SAMPLES set to a folder, the files made here are left there for other
// decoders to read (tests/tool/test_decoders.py).
void keep_sample(std::string name, const std::string& file) {
  const char* folder = std::getenv("SIXTEEN_GIF_SAMPLES");
  if (folder == nullptr) return;
  std::replace(name.begin(), name.end(), ' ', '-');
  std::ofstream out(std::string(folder) + "/" + name + ".gif", std::ios::binary);
  out << file;
  ASSERT_TRUE(out.good()) << name;
}

// Frames that take the LZW through its cases: one colour (the longest runs), all 16 colours at
// random (the table fills and starts again many times), runs of several lengths, and frames
// over the one before (the unchanged index among the colours).
TEST(GifEncoder, CodesAreGiflibsAndDecodeToTheFrames) {
  std::vector<std::uint8_t> stripes(640 * 480);
  for (std::size_t i = 0; i < stripes.size(); ++i)
    stripes[i] = static_cast<std::uint8_t>(i / 7 % 3 == 0 ? 4 : (i / 640) % 16);
  // Squares whose rows repeat, the same strings walked through the table again and again, and
  // the same squares with some changed, over them: the unchanged ones break the runs.
  std::vector<std::uint8_t> squares(640 * 480), some_squares(640 * 480);
  for (std::size_t i = 0; i < squares.size(); ++i) {
    const std::size_t x = i % 640 / 16, y = i / 640 / 12;
    squares[i] = static_cast<std::uint8_t>(i / 640 % 12 == 11 ? 7 : (x * (y + 1) + x / 3) % 5);
    some_squares[i] =
        (x + y) % 3 == 0 ? static_cast<std::uint8_t>(9 + (x + 2 * y) % 4) : squares[i];
  }
  std::vector<std::uint8_t> dotted = filled(640, 480, 0);
  for (std::size_t i = 0; i < dotted.size(); i += 97) dotted[i] = static_cast<std::uint8_t>(i % 16);
  const struct {
    const char* name;
    int width, height;
    std::vector<std::vector<std::uint8_t>> frames;
  } cases[] = {
      {"one pixel", 1, 1, {filled(1, 1, 9)}},
      {"one colour", 640, 480, {filled(640, 480, 0), filled(640, 480, 15)}},
      {"noise", 640, 480, {noise(640, 480, 16, 1), noise(640, 480, 16, 2)}},
      {"a few colours", 333, 77, {noise(333, 77, 3, 3), noise(333, 77, 2, 4)}},
      {"stripes and dots", 640, 480, {stripes, dotted, stripes}},
      {"squares", 640, 480, {squares, some_squares, squares}},
      // Frames over the one before as narrow as a figure, whose rows are marked a part of a
      // vector at a time.
      {"narrow frames", 13, 6, {noise(13, 6, 3, 9), noise(13, 6, 3, 10), noise(13, 6, 2, 11)}},
      {"odd widths", 27, 6, {noise(27, 6, 3, 12), noise(27, 6, 3, 13)}},
      // A canvas larger than the room kept for one beside the tables.
      {"frames past a 4:3 screen", 700, 500, {noise(700, 500, 16, 14), noise(700, 500, 5, 15)}},
      // A run of one colour so long that its strings, each one longer, fill the table.
      {"a run past the full table", 4000, 2500, {filled(4000, 2500, 5)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Encoder encoder(std::span<const Rgb>(default_palette, 16));
    for (const std::vector<std::uint8_t>& frame : c.frames)
      encoder.add(frame, c.width, c.height, 3);
    const std::string file = encoder.finish();
    keep_sample(c.name, file);
    EXPECT_EQ(images(file).size(), c.frames.size());
    EXPECT_EQ(images(file), images_by_giflib(file));
    const Decoded gif = decode(file);
    ASSERT_EQ(gif.frames.size(), c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i)
      EXPECT_EQ(gif.frames[i].picture, c.frames[i]) << "frame " << i;
  }
  // Palettes of other sizes give codes of other widths.
  for (const std::size_t colours : {std::size_t{1}, std::size_t{3}, std::size_t{200}}) {
    SCOPED_TRACE(colours);
    std::vector<Rgb> palette(colours, Rgb{1, 2, 3});
    Encoder encoder(palette);
    const int values = static_cast<int>(colours);
    encoder.add(noise(300, 200, values, 5), 300, 200, 1);
    encoder.add(noise(300, 200, values, 6), 300, 200, 1);
    const std::string file = encoder.finish();
    EXPECT_EQ(images(file), images_by_giflib(file));
    EXPECT_EQ(decode(file).frames.back().picture, noise(300, 200, values, 6));
  }
}

TEST(GifEncoder, AChangedAreaGivesTheSameFile) {
  // Told where each frame changed, the encoder stores what it finds by looking everywhere.
  Encoder told(std::span<const Rgb>(default_palette, 16));
  Encoder looking(std::span<const Rgb>(default_palette, 16));
  std::vector<std::uint8_t> frame = noise(64, 48, 16, 7);
  told.add(frame, 64, 48, 1);
  looking.add(frame, 64, 48, 1);
  for (const Area area : {Area{3, 5, 4, 6}, Area{0, 0, 64, 1}, Area{60, 40, 64, 48},
                          Area{10, 10, 30, 12}, Area{5, 0, 6, 48}}) {
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) frame[static_cast<std::size_t>(y * 64 + x)] ^= 5;
    EXPECT_TRUE(told.show(frame, 64, 48, area));
    EXPECT_TRUE(looking.show(frame, 64, 48));
    told.hold(1);
    looking.hold(1);
  }
  // Nothing drawn: no frame.
  EXPECT_FALSE(told.show(frame, 64, 48, Area{7, 7, 7, 7}));
  EXPECT_EQ(told.finish(), looking.finish());
}

TEST(GifEncoder, BlankRowsGiveTheSameFile) {
  // Told that the rows outside some are colour 0, the encoder stores what it finds by reading
  // them, over more rows than it reads at once, and keeps them as the canvas the next frame is
  // compared with; a frame over the canvas is compared all the same.
  for (const Area drawn : {Area{0, 100, 640, 130}, Area{0, 0, 640, 3}, Area{0, 470, 640, 480},
                           Area{0, 0, 0, 0}, Area{}, Area{200, 40, 210, 41}}) {
    SCOPED_TRACE(std::to_string(drawn.top) + " to " + std::to_string(drawn.bottom));
    const auto blank_outside = [&](std::vector<std::uint8_t> frame) {
      for (int y = 0; y < 480; ++y)
        if (y < drawn.top || y >= drawn.bottom)
          std::fill_n(frame.begin() + y * 640, 640, std::uint8_t{0});
      return frame;
    };
    Encoder told(std::span<const Rgb>(default_palette, 16));
    Encoder looking(std::span<const Rgb>(default_palette, 16));
    std::vector<std::uint8_t> frame = blank_outside(noise(640, 480, 3, 8));
    EXPECT_TRUE(told.show(frame, 640, 480, {}, drawn));
    EXPECT_TRUE(looking.show(frame, 640, 480));
    frame[5 * 640 + 7] = 2;
    frame[120 * 640 + 300] ^= 1;
    frame[479 * 640 + 639] = 1;
    for (Encoder* encoder : {&told, &looking}) {
      encoder->hold(1);
      EXPECT_TRUE(encoder->show(frame, 640, 480));
      encoder->hold(1);
    }
    const std::vector<std::uint8_t> over = blank_outside(noise(640, 480, 16, 9));
    EXPECT_TRUE(told.show(over, 640, 480, {}, drawn));
    EXPECT_TRUE(looking.show(over, 640, 480));
    EXPECT_EQ(told.finish(), looking.finish());
  }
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
