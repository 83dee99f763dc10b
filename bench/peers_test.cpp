// The peers' adapters against the limit's frame: figures whose pixels no rule can dispute must
// come out the same, byte for byte, and a peer's own ellipse must at least span what ours does.
#include "peers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "plain.hpp"

namespace sixteen::bench {
namespace {

constexpr int width = 40, height = 30;

std::vector<std::uint8_t> limit_picture(const std::vector<Op>& ops) {
  Frame frame(width, height);
  plain_replay(frame, ops);
  return frame.bytes;
}

// Left, top, right and bottom of the pixels that are not 0.
std::vector<int> extent(const std::vector<std::uint8_t>& picture) {
  std::vector<int> out{width, height, -1, -1};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (picture[static_cast<std::size_t>(y * width + x)] != 0)
        out = {std::min(out[0], x), std::min(out[1], y), std::max(out[2], x), std::max(out[3], y)};
  return out;
}

TEST(Peers, DrawWhatNoRuleDisputesAsTheLimitDoes) {
  // Every colour, corners given either way round, figures that cross the edges, and a clear
  // that must leave nothing of what came before it.
  const std::vector<Op> before{{Figure::fill, 0, 0, 39, 29, 9}};
  const std::vector<Op> figures{
      {Figure::clear, 0, 0, 0, 0, 0},     {Figure::pixel, 0, 0, 0, 0, 1},
      {Figure::pixel, 39, 29, 0, 0, 2},   {Figure::pixel, -1, 5, 0, 0, 3},
      {Figure::pixel, 40, 5, 0, 0, 3},    {Figure::line, 2, 3, 30, 3, 4},
      {Figure::line, 5, 28, 5, 1, 5},     {Figure::line, 10, 20, 19, 11, 6},
      {Figure::line, -10, 15, 50, 15, 7}, {Figure::line, 36, -5, 36, 40, 8},
      {Figure::box, 30, 25, 20, 18, 10},  {Figure::box, 1, 1, 3, 2, 11},
      {Figure::fill, 25, 5, 45, 9, 12},   {Figure::fill, 14, 27, 8, 22, 13},
      {Figure::pixel, 20, 0, 0, 0, 14},   {Figure::pixel, 21, 0, 0, 0, 15},
  };
  std::vector<Op> all = before;
  all.insert(all.end(), figures.begin(), figures.end());
  const std::vector<std::uint8_t> expected = limit_picture(all);
  for (const Peer& peer : peers) {
    const auto screen = peer.open(width, height);
    screen->replay(all);
    EXPECT_EQ(screen->bytes(), expected) << peer.name;
  }
}

TEST(Peers, EllipsesSpanTheRadiiAboutTheCentre) {
  struct Case {
    int cx, cy, rx, ry;
  };
  for (const Case c :
       {Case{20, 15, 10, 10}, Case{19, 14, 12, 7}, Case{15, 16, 4, 11}, Case{20, 15, 1, 1}}) {
    const std::vector<Op> ops{{Figure::ellipse, c.cx, c.cy, c.rx, c.ry, 15}};
    const std::vector<int> expected = extent(limit_picture(ops));
    ASSERT_EQ(expected, (std::vector<int>{c.cx - c.rx, c.cy - c.ry, c.cx + c.rx, c.cy + c.ry}));
    for (const Peer& peer : peers) {
      const auto screen = peer.open(width, height);
      screen->replay(ops);
      EXPECT_EQ(extent(screen->bytes()), expected)
          << peer.name << ": " << c.cx << "," << c.cy << " radii " << c.rx << "x" << c.ry;
    }
  }
}

}  // namespace
}  // namespace sixteen::bench
