// What a frame changed since the window last showed it, and the window's pixels that show a part
// of it: the steps of showing a frame whose cost follows what changed, not the window's size.
// Kept apart from the window so that they can be tested without a display.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <vector>

namespace sixteen::window {

// The frame as last shown, and the rectangles of a new one that differ from it.
class FrameChanges {
 public:
  // The parts of `pixels` (a frame of `width` by `height` colour indices) that differ from the
  // frame given last: bands of whole changed rows, each as narrow as its changed columns. The
  // whole frame after forget() or when the size differs. `pixels` is the frame shown from now.
  const std::vector<SDL_Rect>& since_last(std::span<const std::uint8_t> pixels, int width,
                                          int height);
  // What was shown is unknown (a new texture or window surface): the next frame is all new.
  void forget() { known_ = false; }

 private:
  std::vector<std::uint8_t> shown_;
  std::vector<SDL_Rect> parts_;
  int width_ = 0, height_ = 0;
  bool known_ = false;
};

// A frame scaled without blur into an area of 32-bit pixels: each pixel of the area shows the
// frame's pixel under its centre.
class Scaler {
 public:
  // For a frame of `width` by `height` shown in `area`; cheap when nothing differs from the last.
  void fit(int width, int height, const SDL_Rect& area);
  // Writes the pixels of the area that show `part` of `frame`, in the colours of `palette`, into
  // `out` (the whole output, `pitch` bytes a row); returns them as a rectangle of the output,
  // empty when the area is too small to show any pixel of `part`.
  SDL_Rect paint(const std::uint8_t* frame, const SDL_Rect& part, const Uint32* palette, void* out,
                 int pitch) const;

 private:
  SDL_Rect area_{};
  int width_ = 0, height_ = 0;
  // The frame's column and row under each of the area's; the area's first showing each of the
  // frame's, and one past the last at the end.
  std::vector<int> column_of_, row_of_;
  std::vector<int> first_column_, first_row_;
};

}  // namespace sixteen::window
