// An animated GIF made of indexed frames, each shown for its own delay: only the rectangle that
// changed from the frame before is stored. It knows nothing of where its frames come from; a
// caller gives it whole frames, a palette and the delays.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "services/graphics/screen.hpp"

struct GifFileType;

namespace sixteen::gif {

// GIF counts a frame's delay in hundredths of a second, at most this many a frame.
inline constexpr unsigned max_delay = 65535;

class Encoder {
 public:
  // Up to 255 colours; frames hold indices into them. The animation repeats for ever.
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
  // nothing did), then its time, added up over as many calls as wanted.
  bool show(std::span<const std::uint8_t> pixels, int width, int height);
  void hold(std::uint64_t delay);
  int frames() const { return frames_; }
  // The file; the encoder takes no more frames after it. Throws std::bad_alloc when memory ran
  // out.
  std::string finish();

 private:
  // The rectangle of `after` as a frame, held for no time yet; `over` the canvas, pixels equal
  // in it are stored as unchanged.
  void put(int left, int top, int width, int height, std::span<const std::uint8_t> after,
           bool over);
  void check(int result) const;
  // giflib's output: the bytes appended to the sink, none when memory ran out.
  static int append(GifFileType* file, const unsigned char* bytes, int length);

  // Where giflib writes the file; it is C, so a failed append is remembered, not thrown.
  struct Sink {
    std::string out;
    bool out_of_memory = false;
  };
  struct Close {
    void operator()(void* file) const;
  };
  Sink sink_;
  std::unique_ptr<void, Close> file_;
  std::vector<std::uint8_t> canvas_;  // what the animation shows after the frames so far
  std::vector<std::uint8_t> spare_;   // a smaller frame put on the picture's size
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

}  // namespace sixteen::gif
