// face: its calls in order, the empty line that ends it, and the picture: white on black,
// symmetric, with its head, eyes, brows and mouth where they are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "programs/programs.hpp"
#include "tests/harness.hpp"

namespace sixteen {
namespace {

using sixteen::testing::Harness;
using Point = std::pair<int, int>;  // x, y

// The smallest box around a set of pixels, inclusive.
struct Bounds {
  int left, top, right, bottom;
  bool operator==(const Bounds&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Bounds& b) {
  return out << "x " << b.left << ".." << b.right << ", y " << b.top << ".." << b.bottom;
}

Bounds bounds_of(const std::set<Point>& pixels) {
  Bounds b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
  for (const auto& [x, y] : pixels)
    b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
  return b;
}

TEST(Face, CallsInOrder) {
  for (const char* keys : {"{enter}", "42{enter}", "hello{backspace}{enter}"}) {
    SCOPED_TRACE(keys);
    Harness h(keys);
    EXPECT_EQ(h.run(programs::face), 0);
    EXPECT_EQ(h.errors.str(), "");
    ASSERT_GE(h.trace.lines.size(), 9u);
    const std::vector<std::string> figures(h.trace.lines.begin(), h.trace.lines.begin() + 8);
    EXPECT_EQ(figures, (std::vector<std::string>{
                           "0 set_screen_mode 12",
                           "0 draw_circle 319 239 150 15",
                           "0 draw_circle 319 269 30 15",
                           "0 draw_circle 269 209 20 15",
                           "0 draw_circle 369 209 20 15",
                           "0 draw_line 269 179 239 209 15",
                           "0 draw_line 369 179 399 209 15",
                           "0 draw_box 259 319 379 349 15",
                       }));
    ASSERT_EQ(h.trace.lines.size(), 10u);
    EXPECT_EQ(h.trace.lines[8].rfind("0 input_number \"exit\" = ", 0), 0u) << h.trace.lines[8];
    EXPECT_EQ(h.trace.lines[9], "0 end_program");
    EXPECT_TRUE(h.trace.ended);
    EXPECT_EQ(h.trace.last_mode, 12);
    EXPECT_EQ(h.trace.last_text.at(0).rfind("exit?", 0), 0u) << h.trace.last_text.at(0);
    EXPECT_EQ(h.session.screen().mode().mode, 0);  // the start-up screen is back
  }
}

TEST(Face, EmptyLineEndsTheProgram) {
  Harness h("{enter}");
  EXPECT_EQ(h.run(programs::face), 0);
  ASSERT_EQ(h.trace.lines.size(), 10u);
  EXPECT_EQ(h.trace.lines[8], "0 input_number \"exit\" = 0");
  EXPECT_EQ(h.trace.last_text.at(0), "exit?");
}

TEST(Face, Picture) {
  Harness h("{enter}");
  ASSERT_EQ(h.run(programs::face), 0);
  const std::vector<std::uint8_t>& image = h.trace.last_image;
  ASSERT_EQ(image.size(), 640u * 480u);
  auto at = [&](int x, int y) {
    return static_cast<int>(image[static_cast<std::size_t>(y * 640 + x)]);
  };

  // Below the prompt's text line: only white on black, symmetric about column 319.
  std::set<Point> white;
  for (int y = 16; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      ASSERT_TRUE(at(x, y) == 0 || at(x, y) == 15) << x << "," << y;
      if (at(x, y) == 15) white.insert({x, y});
      if (x <= 638) {
        ASSERT_EQ(at(x, y), at(638 - x, y)) << x << "," << y;
      }
    }
  EXPECT_EQ(bounds_of(white), (Bounds{169, 89, 469, 389}));

  for (Point p : {Point{319, 89}, Point{319, 389}, Point{169, 239}, Point{469, 239},    // head
                  Point{319, 239}, Point{319, 299},                                     // nose
                  Point{249, 209}, Point{289, 209}, Point{269, 189}, Point{269, 229},   // left eye
                  Point{389, 209}, Point{349, 209},                                     // right eye
                  Point{259, 319}, Point{379, 319}, Point{259, 349}, Point{379, 349}})  // mouth
    EXPECT_EQ(at(p.first, p.second), 15) << p.first << "," << p.second;
  for (Point p : {Point{319, 88}, Point{319, 390}, Point{248, 209}, Point{319, 269},
                  Point{269, 209}, Point{369, 209}})
    EXPECT_EQ(at(p.first, p.second), 0) << p.first << "," << p.second;

  // Brows: 45-degree strokes, each the other's mirror image.
  for (int k = 0; k <= 30; ++k) {
    EXPECT_EQ(at(239 + k, 209 - k), 15) << "left brow " << k;
    EXPECT_EQ(at(369 + k, 179 + k), 15) << "right brow " << k;
  }
  // The mouth's edges are whole and its inside is black.
  for (int x = 259; x <= 379; ++x) EXPECT_TRUE(at(x, 319) == 15 && at(x, 349) == 15) << x;
  for (int y = 319; y <= 349; ++y) EXPECT_TRUE(at(259, y) == 15 && at(379, y) == 15) << y;
  for (int y = 320; y <= 348; ++y)
    for (int x = 260; x <= 378; ++x) ASSERT_EQ(at(x, y), 0) << x << "," << y;
}

}  // namespace
}  // namespace sixteen
