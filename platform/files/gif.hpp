// An animated GIF made of indexed frames, each shown for its own delay: only the rectangle that
// changed from the frame before is stored. It knows nothing of where its frames come from; a
// caller gives it whole frames, a palette and the delays.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "services/graphics/screen.hpp"

namespace sixteen::gif {

// GIF counts a frame's delay in hundredths of a second, at most this many a frame.
inline constexpr unsigned max_delay = 65535;

// A part of a frame: columns left to right - 1 of rows top to bottom - 1; all of it by default.
struct Area {
  int left = 0, top = 0, right = INT_MAX, bottom = INT_MAX;
};

class Encoder {
 public:
  // Up to 255 colours; frames hold indices into them (a frame of more values than its codes
  // have room for is refused, with std::invalid_argument). The animation repeats for ever.
  explicit Encoder(std::span<const Rgb> palette);
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  ~Encoder() = default;

  // A frame of width x height indices, at the top left, shown for `delay` hundredths of a
  // second (longer than max_delay is held by further frames that change nothing). The picture
  // is as large as the largest frame; where a smaller frame does not reach, the larger one
  // before it is cleared to colour 0. A frame that shows the picture as it is only holds it.
  void add(std::span<const std::uint8_t> pixels, int width, int height, std::uint64_t delay) {
    show(pixels, width, height);
    hold(delay);
  }
  // The same in two steps, for a caller that learns how long a frame stays only as time
  // passes: the frame, stored as the rectangle that changed (false, and nothing stored, when
  // nothing did), then its time, added up over as many calls as wanted. A caller that knows
  // where a frame can differ from the one before (of the same size) says so, and the encoder
  // looks nowhere else; one that knows the rows outside those of `drawn` are all colour 0 (a new
  // screen's, whose pages the system has not yet given) says so too, and a whole frame's are not
  // read.
  bool show(std::span<const std::uint8_t> pixels, int width, int height, Area changed = {},
            Area drawn = {});
  void hold(std::uint64_t delay);
  int frames() const { return frames_; }
  // The file; the encoder takes no more frames after it. Throws std::bad_alloc when memory ran
  // out.
  std::string finish();

 private:
  // The rectangle of `after` as a frame, held for no time yet; `over` the canvas, pixels equal
  // in it are stored as unchanged and the canvas's rectangle becomes the frame's.
  void put(int left, int top, int width, int height, std::span<const std::uint8_t> after, bool over,
           int drawn_top = 0, int drawn_bottom = INT_MAX);
  // The frame's pixels as LZW codes in sub-blocks, the way every GIF writer has packed them
  // since the format began, so that the files stay the same byte for byte.
  void compress(int left, int top, int width, int height, std::span<const std::uint8_t> after,
                bool over, int drawn_top, int drawn_bottom);

  std::string out_;
  bool finished_ = false;
  int code_size_ = 0;  // bits of a pixel in the LZW stream
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  // The tables below and the first canvas in one allocation, zeroed by the system page by page
  // as it is first touched: one mapping to make and one to give back, not one each.
  std::unique_ptr<std::uint8_t[], Free> tables_;
  // The table of codes is laid out by pixel value, a block of every code for each: the code of
  // (code, pixel) is next_[block_[pixel] + code], 0 for none yet. A frame's values take blocks
  // in the order they are first met, so that a frame of few colours keeps the table small
  // without looking for its colours first; a value not yet met has the last block, which stays
  // zero.
  std::uint16_t* next_ = nullptr;
  std::uint32_t block_[256];
  std::uint8_t values_[256];  // the values of the frame, in the order of their blocks
  int values_met_ = 0;
  // The entry of next_ each code was given, to clear it when the table starts again.
  std::uint32_t* entries_ = nullptr;
  // For each pixel value p, in its block, the codes of p, pp, ppp... as far as the table holds
  // them: a run of one colour, the most of what a frame holds, goes a code at a time rather than
  // a pixel.
  std::uint16_t* runs_ = nullptr;  // only as far as run_lengths_ is set
  std::uint16_t run_lengths_[256];
  // For each code, where the last walk through the table from its string went: to the code
  // `end`, through the `length` pixels kept at `at` of walked_ (counted from the first ever
  // kept, so that a walk whose pixels were written over is known), none while length is 0.
  // The table only grows until it is cleared, so a walk once taken can be taken again.
  struct Walk {
    std::uint16_t end, length;
    std::uint32_t at;
  };
  Walk* walks_ = nullptr;
  std::uint8_t* walked_ = nullptr;
  std::uint32_t stored_ = 0;  // pixels kept so far
  // Rows of a frame over the canvas, as stored; zeros for a whole frame's blank rows.
  std::unique_ptr<std::uint8_t[]> marked_;
  std::size_t marked_size_ = 0;
  // What the animation shows after the frames so far, width_ x height_, zero where a first
  // frame was said to be blank: in tables_ while it fits and is unused, else an allocation of
  // its own.
  std::uint8_t* canvas_ = nullptr;
  std::unique_ptr<std::uint8_t[], Free> own_canvas_;
  bool canvas_room_used_ = false;
  std::vector<std::uint8_t> spare_;  // a smaller frame put on the picture's size
  int width_ = 0, height_ = 0;
  int frames_ = 0;
  int unchanged_ = 0;  // the transparent index
  // Where the last frame's delay is in the file, and what it holds: it grows as time passes.
  std::size_t delay_at_ = 0;
  unsigned held_ = 0;
};

// A screen's frame of width x height as a 4:3 screen shows it, 640x480: whole columns (320 wide
// doubled) and nearest-neighbour rows (200, 350 and 400 rows stretched to 480).
inline constexpr int shown_width = 640, shown_height = 480;
std::vector<std::uint8_t> shown_4_3(std::span<const std::uint8_t> pixels, int width, int height);
// Rows first_row to last_row - 1 of the same, in `shown` (shown_width x shown_height).
void shown_4_3_rows(std::span<const std::uint8_t> pixels, int width, int height,
                    std::span<std::uint8_t> shown, int first_row, int last_row);
// The first row (or column) of the 4:3 frame that shows a row at or after `at` of `size`.
inline int shown_at(int at, int size, int shown_size) {
  return (at * shown_size + size - 1) / size;
}

}  // namespace sixteen::gif
