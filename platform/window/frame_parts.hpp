// What a frame changed since the window last showed it, where in the window the picture goes,
// and the window's pixels that show a part of it: the steps of showing a frame whose cost follows
// what changed, not the window's size. Kept apart from the window so that they can be tested
// without a display.
//
// The picture's size (SIXTEEN_SCALE): by default each pixel of the frame is k window pixels wide,
// k the largest whole number with which the picture keeps its 4:3 shape and fits the window; it
// is centred with black borders. Mode 12's pixels are then k by k. Modes 7 and 9 need their rows
// 1.2 and 480/350 times as tall as that; their rows are repeated evenly instead of blurred: each
// frame row is the whole part of its height or one more window rows, so that no row is lost and
// neighbours differ by one window row at most (1 and 2 in mode 9 at k = 1, where 350 rows fill
// 480; 2 and 3 from k = 2 on). Colours stay the 16 of the screen. `fill` is the picture as large
// as the window allows, by a factor that need not be whole; a number N is N times the 640 by 480
// area (mode 7's pixels 2N wide), though never more than the window holds. A window smaller than
// 640 by 480 at any whole factor is filled instead; an area with fewer columns or rows than the
// mode's frame is shown reduced, not scaled (platform/host/reduction.hpp).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scaling.hpp"

namespace sixteen::window {

// Where the picture of a frame `frame_width` wide goes in an output of `width` by `height`.
SDL_Rect picture_area(const Scaling& scaling, int frame_width, int width, int height);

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
