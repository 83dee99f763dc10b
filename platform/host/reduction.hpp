// A frame of colour indices shown at another size, without losing a lit pixel where it is made
// smaller. Along an axis where the target has fewer pixels than the frame, each frame pixel
// belongs to the target pixel under its centre, so that the frame's pixels are shared out among
// the target's and none is dropped; along an axis where it has as many or more, each target pixel
// shows the frame pixel under its centre (the window's scaling without blur). A target pixel takes
// the most frequent colour of its area that is not the background, index 0; a tie goes to the
// higher index, the brighter of the palette's halves, which stands out more against black. An
// area of background only stays background. Kept free of any back end's library so that each can
// use it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sixteen::host {

// A rectangle of pixels; empty when either side is 0.
struct Area {
  int x = 0, y = 0, w = 0, h = 0;
};

class Reduction {
 public:
  // For a frame of `width` by `height` shown in `target_width` by `target_height`; cheap when
  // nothing differs from the last.
  void fit(int width, int height, int target_width, int target_height);
  // Writes the target's pixels whose areas meet `part` of `frame` (the whole frame, `width` a row)
  // into `target` (the whole target, `target_width` a row); returns them as a rectangle of the
  // target, empty when `part` is.
  Area reduce(const std::uint8_t* frame, const Area& part, std::uint8_t* target) const;

 private:
  // The frame's columns (rows) from begin[t] to end[t] - 1 make the area of target column (row) t.
  struct Axis {
    std::vector<int> begin, end;
    void fit(int count, int size);
    // The target's pixels whose areas meet the frame's from `first` to `first + count - 1`.
    void reached(int first, int count, int& from, int& to) const;
  };
  int width_ = -1, height_ = -1;
  Axis columns_, rows_;
};

// The whole of `frame` (`width` by `height`) reduced into `target` (`target_width` by
// `target_height`). Sizes that `frame` or `target` cannot hold leave `target` untouched.
void reduce(std::span<const std::uint8_t> frame, int width, int height,
            std::span<std::uint8_t> target, int target_width, int target_height);

}  // namespace sixteen::host
