#include "reduction.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace sixteen::host {

namespace {

constexpr int colours = 16;

// The commonest colour but the background in columns [first, end) of rows [first_row, end_row),
// a tie to the higher index.
int commonest(const std::uint8_t* frame, std::size_t frame_width, int first, int end, int first_row,
              int end_row) {
  std::array<int, colours> seen{};
  for (int v = first_row; v < end_row; ++v) {
    const std::uint8_t* in = frame + static_cast<std::size_t>(v) * frame_width;
    for (int u = first; u < end; ++u) ++seen[in[u] & 15];
  }
  int chosen = 0, most = 0;
  for (int colour = colours - 1; colour > 0; --colour) {
    if (seen[static_cast<std::size_t>(colour)] <= most) continue;
    most = seen[static_cast<std::size_t>(colour)];
    chosen = colour;
  }
  return chosen;
}

}  // namespace

void Reduction::Axis::fit(int count, int size) {
  begin.assign(static_cast<std::size_t>(size), 0);
  end.assign(static_cast<std::size_t>(size), 0);
  if (size >= count) {
    for (int t = 0; t < size; ++t) {
      const auto source = static_cast<int>((2LL * t + 1) * count / (2LL * size));
      begin[static_cast<std::size_t>(t)] = source;
      end[static_cast<std::size_t>(t)] = source + 1;
    }
    return;
  }
  // Frame pixels are less than a target pixel apart, so every target pixel gets at least one.
  int last = -1;
  for (int source = 0; source < count; ++source) {
    const auto t = static_cast<std::size_t>((2LL * source + 1) * size / (2LL * count));
    if (static_cast<int>(t) != last) begin[t] = source;
    end[t] = source + 1;
    last = static_cast<int>(t);
  }
}

void Reduction::Axis::reached(int first, int count, int& from, int& to) const {
  // Both ends only grow along the axis.
  from = static_cast<int>(std::upper_bound(end.begin(), end.end(), first) - end.begin());
  to =
      static_cast<int>(std::lower_bound(begin.begin(), begin.end(), first + count) - begin.begin());
}

void Reduction::fit(int width, int height, int target_width, int target_height) {
  if (width == width_ && height == height_ &&
      target_width == static_cast<int>(columns_.begin.size()) &&
      target_height == static_cast<int>(rows_.begin.size()))
    return;
  width_ = width;
  height_ = height;
  columns_.fit(width, target_width);
  rows_.fit(height, target_height);
}

Area Reduction::reduce(const std::uint8_t* frame, const Area& part, std::uint8_t* target) const {
  if (part.w <= 0 || part.h <= 0) return {};
  int left = 0, right = 0, top = 0, bottom = 0;
  columns_.reached(part.x, part.w, left, right);
  rows_.reached(part.y, part.h, top, bottom);
  if (left >= right || top >= bottom) return {};
  const auto target_width = columns_.begin.size();
  const auto frame_width = static_cast<std::size_t>(width_);
  for (int y = top; y < bottom; ++y) {
    const auto row = static_cast<std::size_t>(y);
    std::uint8_t* out = target + row * target_width;
    const int first_row = rows_.begin[row], end_row = rows_.end[row];
    for (int x = left; x < right; ++x) {
      const auto column = static_cast<std::size_t>(x);
      const int first = columns_.begin[column], end = columns_.end[column];
      // Most areas hold one colour besides the background, or none: counted only when mixed.
      int chosen = 0;
      bool mixed = false;
      for (int v = first_row; v < end_row; ++v) {
        const std::uint8_t* in = frame + static_cast<std::size_t>(v) * frame_width;
        for (int u = first; u < end; ++u) {
          const int colour = in[u] & 15;
          if (colour == 0 || colour == chosen) continue;
          mixed = chosen != 0;
          chosen = colour;
          if (mixed) break;
        }
        if (mixed) break;
      }
      if (mixed) chosen = commonest(frame, frame_width, first, end, first_row, end_row);
      out[column] = static_cast<std::uint8_t>(chosen);
    }
  }
  return {left, top, right - left, bottom - top};
}

void reduce(std::span<const std::uint8_t> frame, int width, int height,
            std::span<std::uint8_t> target, int target_width, int target_height) {
  if (width <= 0 || height <= 0 || target_width <= 0 || target_height <= 0) return;
  if (frame.size() / static_cast<std::size_t>(width) < static_cast<std::size_t>(height) ||
      target.size() / static_cast<std::size_t>(target_width) <
          static_cast<std::size_t>(target_height))
    return;
  Reduction reduction;
  reduction.fit(width, height, target_width, target_height);
  reduction.reduce(frame.data(), {0, 0, width, height}, target.data());
}

}  // namespace sixteen::host
