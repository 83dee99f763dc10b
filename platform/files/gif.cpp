#include "gif.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>

namespace sixteen::gif {

namespace {

// The screen descriptor is written before the largest frame is known: its size is put right at
// the end, at its fixed place after "GIF89a".
constexpr std::size_t size_offset = 6;

// A frame over the canvas of up to this many pixels is kept marked whole while it is packed.
constexpr std::size_t kept_pixels = 1 << 15;

// LZW codes have at most 12 bits; the table is cleared when it reaches the last of them.
constexpr int last_code = 4095;

void put16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// A byte in each of a word's eight, for comparing them all at once.
constexpr std::uint64_t ones = 0x0101010101010101u, low7 = ones * 0x7F, high1 = ones * 0x80;

std::uint64_t load8(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The first index from `from` to `to` where a and b differ, `to` when none does.
int first_difference(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
  int x = from;
  for (; x + 8 <= to; x += 8)
    if (const std::uint64_t d = load8(a + x) ^ load8(b + x); d != 0)
      return x + std::countr_zero(d) / 8;
  for (; x < to; ++x)
    if (a[x] != b[x]) return x;
  return to;
}

// One past the last index from `from` to `to` where a and b differ, `from` when none does.
int last_difference(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
  int x = to;
  for (; x - 8 >= from; x -= 8)
    if (const std::uint64_t d = load8(a + x - 8) ^ load8(b + x - 8); d != 0)
      return x - std::countl_zero(d) / 8;
  for (; x > from; --x)
    if (a[x - 1] != b[x - 1]) return x;
  return from;
}

// `after` with each pixel equal in `before` made `unchanged`, into `line`.
void mark_unchanged(const std::uint8_t* after, const std::uint8_t* before, std::uint8_t* line,
                    int width, std::uint8_t unchanged) {
  if (width < 8) {
    for (int x = 0; x < width; ++x) line[x] = after[x] == before[x] ? unchanged : after[x];
    return;
  }
  const std::uint64_t unchanged_word = ones * unchanged;
  const auto mark = [&](int x) {
    const std::uint64_t word = load8(after + x), d = word ^ load8(before + x);
    // 0xFF in each byte that did not change.
    const std::uint64_t same = ((~(((d & low7) + low7) | d) & high1) >> 7) * 0xFF;
    const std::uint64_t marked = (word & ~same) | (unchanged_word & same);
    std::memcpy(line + x, &marked, sizeof marked);
  };
  for (int x = 0; x + 8 < width; x += 8) mark(x);
  mark(width - 8);  // the last word, over pixels already marked if need be
}

// How many of line[from..to) are `pixel`, from the first on.
int run_length(const std::uint8_t* line, int from, int to, std::uint8_t pixel) {
  const std::uint64_t all = ones * pixel;
  int x = from;
  for (; x + 8 <= to; x += 8)
    if (const std::uint64_t d = load8(line + x) ^ all; d != 0)
      return x + std::countr_zero(d) / 8 - from;
  while (x < to && line[x] == pixel) ++x;
  return x - from;
}

static_assert(std::endian::native == std::endian::little, "the word compares count bytes so");

}  // namespace

Encoder::Encoder(std::span<const Rgb> palette) {
  if (palette.empty() || palette.size() > 255) throw std::invalid_argument("gif: 1 to 255 colours");
  // One index more than the palette's stands for a pixel that did not change: runs of it pack
  // into almost nothing.
  unchanged_ = static_cast<int>(palette.size());
  int bits = 1;
  while ((1u << bits) < palette.size() + 1) ++bits;
  code_size_ = std::max(2, bits);
  next_.reset(static_cast<std::uint16_t*>(
      std::calloc(static_cast<std::size_t>(last_code + 1) << code_size_, sizeof(std::uint16_t))));
  if (next_ == nullptr) throw std::bad_alloc();
  used_.reserve(last_code + 1);
  runs_.reset(new std::uint16_t[static_cast<std::size_t>(last_code + 1) << code_size_]);
  run_lengths_.assign(std::size_t{1} << code_size_, 1);
  for (int p = 0; p < 1 << code_size_; ++p)
    runs_[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(p);
  out_ = "GIF89a";
  put16(out_, 0xFFFF);
  put16(out_, 0xFFFF);
  // A global colour table of 2^bits entries, `bits` of colour resolution; no background.
  out_ += static_cast<char>(0x80 | (bits - 1) << 4 | (bits - 1));
  out_ += '\0';
  out_ += '\0';
  for (int i = 0; i < 1 << bits; ++i) {
    const Rgb colour = static_cast<std::size_t>(i) < palette.size()
                           ? palette[static_cast<std::size_t>(i)]
                           : Rgb{0, 0, 0};
    out_ += static_cast<char>(colour.r);
    out_ += static_cast<char>(colour.g);
    out_ += static_cast<char>(colour.b);
  }
  // Repeated for ever.
  out_.append("!\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
}

bool Encoder::show(std::span<const std::uint8_t> pixels, int width, int height, Area changed) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw std::invalid_argument("gif: a frame of the wrong size");
  const bool grows = width > width_ || height > height_;
  const int canvas_width = std::max(width, width_), canvas_height = std::max(height, height_);
  const auto stride = static_cast<std::size_t>(canvas_width);
  // A frame of the picture's size is compared as it is; a smaller one is put on black first.
  std::span<const std::uint8_t> next = pixels;
  if (width != canvas_width || height != canvas_height) {
    spare_.assign(stride * static_cast<std::size_t>(canvas_height), 0);
    for (int y = 0; y < height; ++y)
      std::memcpy(spare_.data() + static_cast<std::size_t>(y) * stride,
                  pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                  static_cast<std::size_t>(width));
    next = spare_;
    changed = {};  // what lies beyond the frame may have changed
  }
  width_ = canvas_width;
  height_ = canvas_height;
  // The rectangle that changed; the whole picture when it grew, since what lies outside the
  // frames before was never drawn.
  int left = 0, top = 0, right = canvas_width, bottom = canvas_height;
  if (!grows) {
    top = std::max(changed.top, 0);
    bottom = std::min(changed.bottom, canvas_height);
    const int from = std::max(changed.left, 0), to = std::min(changed.right, canvas_width);
    if (from >= to) return false;
    const auto row_same = [&](int y) {
      const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(from);
      return std::memcmp(next.data() + at, canvas_.data() + at,
                         static_cast<std::size_t>(to - from)) == 0;
    };
    while (top < bottom && row_same(top)) ++top;
    if (top >= bottom) return false;
    while (row_same(bottom - 1)) --bottom;
    left = to;
    right = from;
    for (int y = top; y < bottom; ++y) {
      const std::uint8_t* a = next.data() + static_cast<std::size_t>(y) * stride;
      const std::uint8_t* b = canvas_.data() + static_cast<std::size_t>(y) * stride;
      const int first = first_difference(a, b, from, left);
      left = first;
      right = std::max(right, last_difference(a, b, std::max(right, first), to));
    }
  }
  put(left, top, right - left, bottom - top, next, !grows);
  if (grows) {
    // A whole frame is not stored over the canvas: the canvas is only made now, as that frame.
    canvas_.assign(next.begin(), next.end());
    return true;
  }
  for (int y = top; y < bottom; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(left);
    std::memcpy(canvas_.data() + at, next.data() + at, static_cast<std::size_t>(right - left));
  }
  return true;
}

void Encoder::hold(std::uint64_t delay) {
  if (frames_ == 0) throw std::logic_error("gif: a delay before the first frame");
  while (delay > 0) {
    if (held_ == max_delay) put(0, 0, 1, 1, canvas_, true);  // a frame that changes nothing
    const auto more = static_cast<unsigned>(std::min<std::uint64_t>(delay, max_delay - held_));
    held_ += more;
    delay -= more;
    out_[delay_at_] = static_cast<char>(held_ & 0xFF);
    out_[delay_at_ + 1] = static_cast<char>(held_ >> 8);
  }
}

void Encoder::put(int left, int top, int width, int height, std::span<const std::uint8_t> after,
                  bool over) {
  // The graphic control extension: left in place when done, transparent index, no delay yet.
  const char control[] = {'!', '\xF9', 4, 1 << 2 | 1, 0, 0, static_cast<char>(unchanged_), 0};
  delay_at_ = out_.size() + 4;
  out_.append(control, sizeof control);
  held_ = 0;
  out_ += ',';
  put16(out_, left);
  put16(out_, top);
  put16(out_, width);
  put16(out_, height);
  out_ += '\0';  // no colour table of its own, not interlaced
  compress(left, top, width, height, after, over);
  ++frames_;
}

void Encoder::compress(int left, int top, int width, int height,
                       std::span<const std::uint8_t> after, bool over) {
  const int clear = 1 << code_size_, end = clear + 1;
  int free_code = end + 1, bits = code_size_ + 1, bits_limit = 1 << bits;
  std::uint64_t pending = 0;  // bits not yet a whole byte, lowest first
  int pending_bits = 0;
  // Sub-blocks of up to 255 bytes, each after its length.
  out_ += static_cast<char>(code_size_);
  std::uint8_t block[256];
  int block_length = 0;
  const auto byte = [&](std::uint8_t value) {
    block[++block_length] = value;
    if (block_length < 255) return;
    block[0] = 255;
    out_.append(reinterpret_cast<const char*>(block), 256);
    block_length = 0;
  };
  // A code at the width of the moment; the width grows once a code beyond it has been
  // given out, from the next code written on.
  const auto code = [&](int value) {
    pending |= static_cast<std::uint64_t>(value) << pending_bits;
    pending_bits += bits;
    for (; pending_bits >= 8; pending_bits -= 8, pending >>= 8)
      byte(static_cast<std::uint8_t>(pending));
    if (free_code >= bits_limit && value <= last_code) bits_limit = 1 << ++bits;
  };
  // A frame over the canvas is stored with its unchanged pixels marked, and the table laid out
  // for the pixel values in it alone: a frame of few colours keeps it small enough to stay
  // near at hand. A whole frame is read as it is, for all the values.
  const int symbols = 1 << code_size_;
  std::uint8_t rank[256], values[256];
  int count = 0, shift = code_size_;
  const std::uint8_t* rows = after.data() +
                             static_cast<std::size_t>(top) * static_cast<std::size_t>(width_) +
                             static_cast<std::size_t>(left);
  std::size_t row_stride = static_cast<std::size_t>(width_);
  const auto unchanged = static_cast<std::uint8_t>(unchanged_);
  // A frame over the canvas has its unchanged pixels marked as the values are learnt. A small
  // one is kept so; a large one is marked again a row at a time as it is packed, so that no
  // copy of it is ever held (its pages would cost more than marking twice).
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const bool kept = pixels <= kept_pixels;
  const auto mark_row = [&](int y) {
    const std::uint8_t* a = rows + static_cast<std::size_t>(y) * row_stride;
    std::uint8_t* line =
        frame_.get() + (kept ? static_cast<std::size_t>(y) * static_cast<std::size_t>(width) : 0);
    mark_unchanged(a, canvas_.data() + (a - after.data()), line, width, unchanged);
    return line;
  };
  if (over) {
    if (const std::size_t size = kept ? pixels : static_cast<std::size_t>(width);
        frame_size_ < size) {
      frame_.reset(new std::uint8_t[size]);
      frame_size_ = size;
    }
    std::uint8_t present[256] = {};
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* line = mark_row(y);
      // A word of one value, the most of any frame, is one mark; the last word may go over
      // pixels already counted.
      const auto count_word = [&](int x) {
        if (const std::uint64_t word = load8(line + x); word == ones * (word & 0xFF)) {
          present[word & 0xFF] = 1;
        } else {
          for (int i = 0; i < 8; ++i) present[(word >> 8 * i) & 0xFF] = 1;
        }
      };
      if (width < 8) {
        for (int x = 0; x < width; ++x) present[line[x]] = 1;
        continue;
      }
      for (int x = 0; x + 8 < width; x += 8) count_word(x);
      count_word(width - 8);
    }
    for (int p = 0; p < symbols; ++p)
      if (present[p] != 0) {
        rank[p] = static_cast<std::uint8_t>(count);
        values[count++] = static_cast<std::uint8_t>(p);
      }
    shift = 0;
    while (1 << shift < count) ++shift;
  } else {
    for (int p = 0; p < symbols; ++p) rank[p] = values[count++] = static_cast<std::uint8_t>(p);
  }

  std::uint16_t* const next = next_.get();
  std::uint16_t* const runs = runs_.get();
  std::uint16_t* const run_lengths = run_lengths_.data();
  const auto clear_table = [&] {
    for (const std::uint32_t at : used_) next[at] = 0;
    used_.clear();
    for (int i = 0; i < count; ++i) run_lengths[values[i]] = 1;
  };

  code(clear);
  int current = -1;  // the code of the pixels read and not yet written
  int run = 0;       // how many of one pixel value they are, 0 when they are not all one
  std::uint8_t run_pixel = 0;
  // The string so far is written and a new one starts at `pixel`; (current, pixel) enters the
  // table while there is room, else the table starts again.
  const auto extend = [&](std::uint8_t pixel, std::size_t entry) {
    code(current);
    if (free_code >= last_code) {
      code(clear);
      free_code = end + 1;
      bits = code_size_ + 1;
      bits_limit = 1 << bits;
      clear_table();
    } else {
      if (run > 0 && run_pixel == pixel) {
        runs[static_cast<std::size_t>(run) << code_size_ | pixel] =
            static_cast<std::uint16_t>(free_code);
        ++run_lengths[pixel];
      }
      next[entry] = static_cast<std::uint16_t>(free_code++);
      used_.push_back(static_cast<std::uint32_t>(entry));
    }
    current = pixel;
    run = 1;
    run_pixel = pixel;
  };
  const auto entry_of = [&](int prefix, std::uint8_t pixel) {
    return static_cast<std::size_t>(prefix) << shift | rank[pixel];
  };
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* line =
        !over  ? rows + static_cast<std::size_t>(y) * row_stride
        : kept ? frame_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
               : mark_row(y);
    int x = 0;
    if (current < 0) {
      current = run_pixel = line[x++];
      run = 1;
    }
    while (x < width) {
      const std::uint8_t pixel = line[x];
      if (run > 0 && pixel == run_pixel) {
        // Through the run as far as the table knows it.
        const int known = run_lengths[pixel];
        const int length = run_length(line, x, std::min(width, x + known - run + 1), pixel);
        const int taken = std::min(length, known - run);
        run += taken;
        x += taken;
        current = runs[static_cast<std::size_t>(run - 1) << code_size_ | pixel];
        if (taken == length) continue;
        extend(pixel, entry_of(current, pixel));
        ++x;
        continue;
      }
      const std::size_t entry = entry_of(current, pixel);
      ++x;
      if (const std::uint16_t longer = next[entry]; longer != 0) {
        current = longer;
        run = 0;
        continue;
      }
      extend(pixel, entry);
    }
  }
  code(current);
  code(end);
  for (; pending_bits > 0; pending_bits -= 8, pending >>= 8)
    byte(static_cast<std::uint8_t>(pending));
  if (block_length > 0) {
    block[0] = static_cast<std::uint8_t>(block_length);
    out_.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(block_length) + 1);
  }
  out_ += '\0';
  clear_table();
}

std::string Encoder::finish() {
  if (finished_) throw std::logic_error("gif: finished already");
  if (frames_ == 0) throw std::logic_error("gif: a recording with no frame");
  finished_ = true;
  out_ += ';';
  out_[size_offset] = static_cast<char>(width_ & 0xFF);
  out_[size_offset + 1] = static_cast<char>(width_ >> 8);
  out_[size_offset + 2] = static_cast<char>(height_ & 0xFF);
  out_[size_offset + 3] = static_cast<char>(height_ >> 8);
  return std::move(out_);
}

}  // namespace sixteen::gif
