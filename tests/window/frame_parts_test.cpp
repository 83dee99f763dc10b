// The window's partial frames: what changed since the last frame, and its scaled pixels. A frame
// shown part by part must leave the window exactly as a frame painted whole, and every window
// pixel that changed must lie in a rectangle sent to the display.
#include "platform/window/frame_parts.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "services/graphics/screen.hpp"

namespace sixteen::window {
namespace {

using Frame = std::vector<std::uint8_t>;

bool same(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TEST(FrameChanges, FindsTheBandsThatChanged) {
  constexpr int w = 8, h = 6;
  FrameChanges changes;
  Frame frame(w * h, 0);
  ASSERT_EQ(changes.since_last(frame, w, h).size(), 1u);  // the first frame is all new
  EXPECT_TRUE(changes.since_last(frame, w, h).empty());

  // Rows 1 and 2 touch: one band as wide as both; row 4 apart from them.
  frame[1 * w + 5] = 3;
  frame[2 * w + 2] = 3;
  frame[4 * w + 7] = 9;
  const auto& parts = changes.since_last(frame, w, h);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(same(parts[0], {2, 1, 4, 2}));
  EXPECT_TRUE(same(parts[1], {7, 4, 1, 1}));
  EXPECT_TRUE(changes.since_last(frame, w, h).empty());

  changes.forget();
  ASSERT_EQ(changes.since_last(frame, w, h).size(), 1u);
  EXPECT_TRUE(same(changes.since_last(frame, w / 2, h)[0], {0, 0, w / 2, h}));  // a new size
}

TEST(FrameChanges, ManyBandsBecomeTheirBoundingBox) {
  constexpr int w = 4, h = 100;
  FrameChanges changes;
  Frame frame(w * h, 0);
  changes.since_last(frame, w, h);
  for (int y = 10; y <= 90; y += 2)
    frame[static_cast<std::size_t>(y * w + 1)] = 1;  // 41 bands, one row apart
  const auto& parts = changes.since_last(frame, w, h);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(same(parts[0], {1, 10, 1, 81}));
}

// A window of `width` by `height` 32-bit pixels showing a 640x480 frame in `area`.
struct Shape {
  int width, height;
  SDL_Rect area;
};

struct Window {
  explicit Window(const Shape& shape)
      : pixels(static_cast<std::size_t>(shape.width * shape.height)), pitch(shape.width * 4) {
    scaler.fit(640, 480, shape.area);
  }
  std::vector<Uint32> pixels;
  int pitch;
  Scaler scaler;
};

// The screen's colours as 0xRRGGBB.
const std::array<Uint32, 16> palette = [] {
  std::array<Uint32, 16> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Rgb& c = default_palette[i];
    words[i] = static_cast<Uint32>(c.r << 16 | c.g << 8 | c.b);
  }
  return words;
}();

TEST(Scaler, PartsPaintedEqualTheWholeFrame) {
  constexpr int w = 640, h = 480;
  // Whole scales, a scale between two, one below 1, and a letterboxed area.
  const Shape shapes[] = {{1280, 960, {0, 0, 1280, 960}},
                          {1000, 750, {0, 0, 1000, 750}},
                          {160, 120, {0, 0, 160, 120}},
                          {701, 480, {30, 0, 640, 480}},
                          {640, 600, {0, 60, 640, 480}}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape.width << "x" << shape.height);
    std::mt19937 random(7);
    Frame frame(w * h);
    for (auto& pixel : frame) pixel = static_cast<std::uint8_t>(random() % 16);
    Window partly(shape), whole(shape);
    FrameChanges changes;
    for (const SDL_Rect& part : changes.since_last(frame, w, h))
      partly.scaler.paint(frame.data(), part, palette.data(), partly.pixels.data(), partly.pitch);
    for (int round = 0; round < 20; ++round) {
      // Boxes of a few pixels, single pixels at the edges, a row and a column.
      const auto x = static_cast<int>(random() % (w - 20));
      const auto y = static_cast<int>(random() % (h - 20));
      const auto colour = static_cast<std::uint8_t>(random() % 16);
      for (int dy = 0; dy < 1 + round % 7; ++dy)
        for (int dx = 0; dx < 1 + round % 5; ++dx)
          frame[static_cast<std::size_t>((y + dy) * w + x + dx)] = colour;
      frame[static_cast<std::size_t>((round % 2) * (h - 1) * w + (round % 3 == 0 ? w - 1 : 0))] ^=
          1;
      if (round == 5)
        for (int i = 0; i < w; ++i) frame[static_cast<std::size_t>((h / 2) * w + i)] ^= 2;
      if (round == 6)
        for (int i = 0; i < h; ++i) frame[static_cast<std::size_t>(i * w + w / 3)] ^= 4;

      const std::vector<Uint32> before = partly.pixels;
      std::vector<SDL_Rect> sent;
      for (const SDL_Rect& part : changes.since_last(frame, w, h)) {
        const SDL_Rect painted = partly.scaler.paint(frame.data(), part, palette.data(),
                                                     partly.pixels.data(), partly.pitch);
        if (!SDL_RectEmpty(&painted)) sent.push_back(painted);
      }
      whole.scaler.paint(frame.data(), {0, 0, w, h}, palette.data(), whole.pixels.data(),
                         whole.pitch);
      ASSERT_EQ(partly.pixels, whole.pixels) << "round " << round;
      for (int py = 0; py < shape.height; ++py)
        for (int px = 0; px < shape.width; ++px) {
          const auto at = static_cast<std::size_t>(py * shape.width + px);
          if (partly.pixels[at] == before[at]) continue;
          const SDL_Point point{px, py};
          bool inside = false;
          for (const SDL_Rect& rect : sent) inside = inside || SDL_PointInRect(&point, &rect);
          ASSERT_TRUE(inside) << "(" << px << ", " << py << ") changed but was not sent, round "
                              << round;
        }
    }
  }
}

}  // namespace
}  // namespace sixteen::window
