#include "frame_parts.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace sixteen::window {

namespace {

// Past this many bands their bounding box is shown instead: each band costs a call to the display.
constexpr std::size_t most_parts = 32;

// Index maps between `count` pixels of the frame and `size` of the area, either way.
void map_axis(int count, int size, std::vector<int>& source_of, std::vector<int>& first_of) {
  source_of.resize(static_cast<std::size_t>(size));
  first_of.assign(static_cast<std::size_t>(count) + 1, size);
  for (int i = size - 1; i >= 0; --i) {
    const auto source = static_cast<int>((2LL * i + 1) * count / (2LL * size));
    source_of[static_cast<std::size_t>(i)] = source;
    first_of[static_cast<std::size_t>(source)] = i;
  }
  // Frame pixels too small to reach any pixel of the area start where the next one does.
  for (int source = count - 1; source >= 0; --source)
    first_of[static_cast<std::size_t>(source)] = std::min(
        first_of[static_cast<std::size_t>(source)], first_of[static_cast<std::size_t>(source) + 1]);
}

// Every mode fills the same 4:3 area; this is its size at scale 1.
constexpr int area_width = 640;

// The 4:3 area `width` wide.
int height_for(int width) { return (width * 3 + 2) / 4; }

// The 4:3 area as large as fits an output of `width` by `height`.
SDL_Rect filled(int width, int height) {
  SDL_Rect area{};
  if (width * 3 > height * 4) {
    area.h = height;
    area.w = (height * 4 + 1) / 3;
  } else {
    area.w = width;
    area.h = height_for(width);
  }
  return area;
}

}  // namespace

SDL_Rect picture_area(const Scaling& scaling, int frame_width, int width, int height) {
  SDL_Rect area{};
  int factor = 0;
  if (scaling.rule != Scaling::Rule::fill && frame_width > 0) {
    factor = width / frame_width;
    while (factor > 0 && height_for(frame_width * factor) > height) --factor;
    if (scaling.rule == Scaling::Rule::fixed)
      factor = std::min(factor, scaling.factor * std::max(1, area_width / frame_width));
  }
  if (factor > 0) {
    area.w = frame_width * factor;
    area.h = height_for(area.w);
  } else {
    area = filled(width, height);
  }
  area.x = (width - area.w) / 2;
  area.y = (height - area.h) / 2;
  return area;
}

const std::vector<SDL_Rect>& FrameChanges::since_last(std::span<const std::uint8_t> pixels,
                                                      int width, int height) {
  parts_.clear();
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (width <= 0 || height <= 0 || pixels.size() < count) return parts_;
  if (!known_ || width != width_ || height != height_) {
    shown_.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(count));
    width_ = width;
    height_ = height;
    known_ = true;
    parts_.push_back({0, 0, width, height});
    return parts_;
  }
  const auto row_bytes = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* now = pixels.data() + static_cast<std::size_t>(y) * row_bytes;
    std::uint8_t* was = shown_.data() + static_cast<std::size_t>(y) * row_bytes;
    if (std::memcmp(now, was, row_bytes) == 0) continue;
    int first = 0, last = width - 1;
    while (now[first] == was[first]) ++first;
    while (now[last] == was[last]) --last;
    std::memcpy(was + first, now + first, static_cast<std::size_t>(last - first + 1));
    if (!parts_.empty() && parts_.back().y + parts_.back().h == y) {
      SDL_Rect& band = parts_.back();
      const int right = std::max(band.x + band.w, last + 1);
      band.x = std::min(band.x, first);
      band.w = right - band.x;
      ++band.h;
    } else {
      parts_.push_back({first, y, last - first + 1, 1});
    }
  }
  if (parts_.size() > most_parts) {
    SDL_Rect box = parts_.front();
    for (const SDL_Rect& part : parts_) SDL_UnionRect(&box, &part, &box);
    parts_.assign(1, box);
  }
  return parts_;
}

void Scaler::fit(int width, int height, const SDL_Rect& area) {
  if (width == width_ && height == height_ && SDL_RectEquals(&area, &area_)) return;
  width_ = width;
  height_ = height;
  area_ = area;
  map_axis(width, area.w, column_of_, first_column_);
  map_axis(height, area.h, row_of_, first_row_);
}

SDL_Rect Scaler::paint(const std::uint8_t* frame, const SDL_Rect& part, const Uint32* palette,
                       void* out, int pitch) const {
  const int left = first_column_[static_cast<std::size_t>(part.x)];
  const int right = first_column_[static_cast<std::size_t>(part.x + part.w)];
  const int top = first_row_[static_cast<std::size_t>(part.y)];
  const int bottom = first_row_[static_cast<std::size_t>(part.y + part.h)];
  if (left >= right || top >= bottom) return {};
  auto* bytes = static_cast<unsigned char*>(out);
  const auto row_at = [&](int y) {
    return reinterpret_cast<Uint32*>(bytes + static_cast<std::ptrdiff_t>(area_.y + y) * pitch) +
           area_.x;
  };
  const auto span = static_cast<std::size_t>(right - left) * sizeof(Uint32);
  for (int y = top; y < bottom; ++y) {
    Uint32* row = row_at(y);
    // Rows of the area under one row of the frame are copies of the first of them.
    if (y > top &&
        row_of_[static_cast<std::size_t>(y)] == row_of_[static_cast<std::size_t>(y) - 1]) {
      std::memcpy(row + left, row_at(y - 1) + left, span);
      continue;
    }
    const std::uint8_t* in =
        frame + static_cast<std::size_t>(row_of_[static_cast<std::size_t>(y)]) *
                    static_cast<std::size_t>(width_);
    for (int x = left; x < right; ++x)
      row[x] = palette[in[column_of_[static_cast<std::size_t>(x)]] & 15];
  }
  return {area_.x + left, area_.y + top, right - left, bottom - top};
}

}  // namespace sixteen::window
