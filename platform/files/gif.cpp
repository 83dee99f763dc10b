#include "gif.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace sixteen::gif {

namespace {

// The screen descriptor is written before the largest frame is known: its size is put right at
// the end, at its fixed place after "GIF89a".
constexpr std::size_t size_offset = 6;

// The rows of a frame over the canvas are marked about this many bytes at a time (a row at
// least) as they are packed, so that no copy of a large frame is ever held.
constexpr std::size_t marked_bytes = 1 << 14;

// LZW codes have at most 12 bits; the table is cleared when it reaches the last of them.
constexpr int last_code = 4095;
constexpr std::size_t block_size = last_code + 1;  // the entries of a pixel value's block

// The pixels of the last walks through the table, kept to take the same walk again at once; a
// walk shorter than min_walk is not worth keeping. No string is as long as walked_size.
constexpr std::size_t walked_size = 1 << 13;
constexpr std::size_t min_walk = 4;

// Room in the tables' allocation for a first canvas as large as a 4:3 screen's; a canvas past it
// (or a second one, which must start at zero again) is allocated on its own.
constexpr std::size_t canvas_room = std::size_t{640} * 480;

// Where the next table goes after one of `bytes`: a cache line on, as each starts.
constexpr std::size_t tables_at(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

void put16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// A byte in each of a word's eight, for comparing them all at once.
constexpr std::uint64_t ones = 0x0101010101010101u;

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

// `after` with each pixel equal in `before` made `unchanged`, into `line`, and `before` made
// `after`, so that the canvas is brought up to the frame in the same pass. A vector of `N` pixels
// at a time, the last N taken again where the row is no multiple of N (which writes the same);
// that last vector is read before the row is written, as it reads what the vectors before it
// write. `after` may be `before`.
using Eight = std::uint8_t __attribute__((vector_size(8)));
using Sixteen = std::uint8_t __attribute__((vector_size(16)));

template <typename Vector>
void mark_vectors(const std::uint8_t* after, std::uint8_t* before, std::uint8_t* __restrict line,
                  int width, std::uint8_t unchanged) {
  constexpr int N = sizeof(Vector);
  const Vector marks = Vector{} + unchanged;
  const auto load = [](const std::uint8_t* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  const auto mark = [&](int x, Vector a, Vector b) {
    const auto same = reinterpret_cast<Vector>(a == b);
    const Vector marked = (same & marks) | (~same & a);
    std::memcpy(line + x, &marked, sizeof marked);
    std::memcpy(before + x, &a, sizeof a);
  };
  const Vector last_a = load(after + width - N), last_b = load(before + width - N);
  int x = 0;
  for (; x + N <= width; x += N) mark(x, load(after + x), load(before + x));
  if (x < width) mark(width - N, last_a, last_b);
}

// The same for a row of any width: most rows of a frame over the last are a figure's few pixels
// wide, which a compiler's loop would take mostly a pixel at a time.
void mark_unchanged(const std::uint8_t* after, std::uint8_t* before, std::uint8_t* __restrict line,
                    int width, std::uint8_t unchanged) {
  if (width >= 16) return mark_vectors<Sixteen>(after, before, line, width, unchanged);
  if (width >= 8) return mark_vectors<Eight>(after, before, line, width, unchanged);
  for (int x = 0; x < width; ++x) {
    line[x] = after[x] == before[x] ? unchanged : after[x];
    before[x] = after[x];
  }
}

// How many of line[from..to) are `pixel`, from the first on.
std::size_t run_length(const std::uint8_t* line, std::size_t from, std::size_t to,
                       std::uint8_t pixel) {
  const std::uint64_t all = ones * pixel;
  std::size_t x = from;
  for (; x + 8 <= to; x += 8)
    if (const std::uint64_t d = load8(line + x) ^ all; d != 0)
      return x + static_cast<std::size_t>(std::countr_zero(d)) / 8 - from;
  while (x < to && line[x] == pixel) ++x;
  return x - from;
}

// New memory about to be written whole, its pages asked of the system at once rather than one
// fault at a time: a 640x480 canvas is 75 of them. Only advice: where it is not known, or refused,
// the pages come as they are first written.
void take_pages(void* memory, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = at & ~(page - 1);
  (void)::madvise(reinterpret_cast<void*>(first), at + bytes - first, MADV_POPULATE_WRITE);
#else
  (void)memory, (void)bytes;
#endif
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
  // A block for each value and the last for the values not met.
  const std::size_t symbols = std::size_t{1} << code_size_;
  const std::size_t next_bytes = (symbols + 1) * block_size * sizeof(std::uint16_t),
                    runs_bytes = symbols * block_size * sizeof(std::uint16_t),
                    walks_bytes = block_size * sizeof(Walk),
                    entries_bytes = block_size * sizeof(std::uint32_t);
  tables_.reset(static_cast<std::uint8_t*>(std::calloc(
      tables_at(next_bytes + runs_bytes + walks_bytes + entries_bytes + walked_size) + canvas_room,
      1)));
  if (tables_ == nullptr) throw std::bad_alloc();
  std::uint8_t* at = tables_.get();
  const auto take = [&](std::size_t bytes) { return std::exchange(at, at + tables_at(bytes)); };
  next_ = reinterpret_cast<std::uint16_t*>(take(next_bytes));
  runs_ = reinterpret_cast<std::uint16_t*>(take(runs_bytes));
  walks_ = reinterpret_cast<Walk*>(take(walks_bytes));
  entries_ = reinterpret_cast<std::uint32_t*>(take(entries_bytes));
  walked_ = take(walked_size);
  canvas_ = at;
  std::fill(std::begin(block_), std::end(block_), static_cast<std::uint32_t>(symbols * block_size));
  // Room for a run's usual file at once, so that it is not copied as it grows: the pages are the
  // system's only as they are written.
  out_.reserve(std::size_t{1} << 18);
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

bool Encoder::show(std::span<const std::uint8_t> pixels, int width, int height, Area changed,
                   Area drawn) {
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
    drawn = {};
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
      return std::memcmp(next.data() + at, canvas_ + at, static_cast<std::size_t>(to - from)) == 0;
    };
    while (top < bottom && row_same(top)) ++top;
    if (top >= bottom) return false;
    while (row_same(bottom - 1)) --bottom;
    left = to;
    right = from;
    for (int y = top; y < bottom; ++y) {
      const std::uint8_t* a = next.data() + static_cast<std::size_t>(y) * stride;
      const std::uint8_t* b = canvas_ + static_cast<std::size_t>(y) * stride;
      const int first = first_difference(a, b, from, left);
      left = first;
      right = std::max(right, last_difference(a, b, std::max(right, first), to));
    }
  }
  // The rows of a whole frame that are not all colour 0.
  const int drawn_top = std::clamp(drawn.top, 0, canvas_height),
            drawn_bottom = std::clamp(drawn.bottom, drawn_top, canvas_height);
  put(left, top, right - left, bottom - top, next, !grows, drawn_top, drawn_bottom);
  if (!grows) return true;  // the canvas was brought up to the frame as it was stored
  // A whole frame is not stored over the canvas: the canvas is only made now, as that frame.
  if (!canvas_room_used_ && next.size() <= canvas_room) {
    canvas_room_used_ = true;
  } else {
    own_canvas_.reset(static_cast<std::uint8_t*>(std::calloc(next.size(), 1)));
    if (own_canvas_ == nullptr) throw std::bad_alloc();
    canvas_ = own_canvas_.get();
  }
  take_pages(canvas_, next.size());
  const std::size_t from = static_cast<std::size_t>(drawn_top) * stride,
                    to = static_cast<std::size_t>(drawn_bottom) * stride;
  std::memcpy(canvas_ + from, next.data() + from, to - from);
  return true;
}

void Encoder::hold(std::uint64_t delay) {
  if (frames_ == 0) throw std::logic_error("gif: a delay before the first frame");
  while (delay > 0) {
    if (held_ == max_delay)
      put(0, 0, 1, 1,
          {canvas_, static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)},
          true);  // a frame that changes nothing
    const auto more = static_cast<unsigned>(std::min<std::uint64_t>(delay, max_delay - held_));
    held_ += more;
    delay -= more;
    out_[delay_at_] = static_cast<char>(held_ & 0xFF);
    out_[delay_at_ + 1] = static_cast<char>(held_ >> 8);
  }
}

void Encoder::put(int left, int top, int width, int height, std::span<const std::uint8_t> after,
                  bool over, int drawn_top, int drawn_bottom) {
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
  compress(left, top, width, height, after, over, drawn_top, drawn_bottom);
  ++frames_;
}

void Encoder::compress(int left, int top, int width, int height,
                       std::span<const std::uint8_t> after, bool over, int drawn_top,
                       int drawn_bottom) {
  const int clear = 1 << code_size_, end = clear + 1;
  int free_code = end + 1, bits = code_size_ + 1, bits_limit = 1 << bits;
  out_ += static_cast<char>(code_size_);
  // The codes' bytes, gathered four at a time and cut into sub-blocks of 255, each after its
  // length, as they fill.
  std::uint64_t pending = 0;  // bits not yet gathered, lowest first
  int pending_bits = 0;
  constexpr std::size_t gathered_size = 255 * 16;
  std::uint8_t gathered[gathered_size + 8];
  std::size_t gathered_bytes = 0;
  const auto put_blocks = [&] {
    const std::size_t whole = gathered_bytes / 255 * 255;
    for (std::size_t at = 0; at < whole; at += 255) {
      out_ += static_cast<char>(255);
      out_.append(reinterpret_cast<const char*>(gathered + at), 255);
    }
    gathered_bytes -= whole;
    std::memmove(gathered, gathered + whole, gathered_bytes);
  };
  // A code at the width of the moment; the width grows once a code beyond it has been
  // given out, from the next code written on.
  const auto code = [&](int value) {
    pending |= static_cast<std::uint64_t>(value) << pending_bits;
    pending_bits += bits;
    if (pending_bits >= 32) {
      const auto four = static_cast<std::uint32_t>(pending);
      std::memcpy(gathered + gathered_bytes, &four, sizeof four);
      gathered_bytes += 4;
      pending >>= 32;
      pending_bits -= 32;
      if (gathered_bytes >= gathered_size) put_blocks();
    }
    if (free_code >= bits_limit && value <= last_code) bits_limit = 1 << ++bits;
  };

  std::uint16_t* const next = next_;
  std::uint16_t* const runs = runs_;
  std::uint32_t* const entries = entries_;
  Walk* const walks = walks_;
  std::uint8_t* const walked = walked_;
  const std::uint32_t* const block = block_;
  const auto unmet = static_cast<std::uint32_t>(static_cast<std::size_t>(clear) * block_size);
  // A value is given its block when first met, as the table first needs it.
  const auto meet = [&](std::uint8_t pixel) {
    if (block_[pixel] != unmet) return;
    if (values_met_ == clear) throw std::invalid_argument("gif: a pixel beyond the palette");
    const auto at = static_cast<std::uint32_t>(static_cast<std::size_t>(values_met_) * block_size);
    block_[pixel] = at;
    values_[values_met_++] = pixel;
    runs[at] = pixel;
    run_lengths_[pixel] = 1;
  };
  const auto clear_table = [&] {
    for (int c = end + 1; c < free_code; ++c) {
      next[entries[c]] = 0;
      walks[c].length = 0;
    }
    for (int i = 0; i < values_met_; ++i) run_lengths_[values_[i]] = 1;
  };

  code(clear);
  int current = -1;  // the code of the pixels read and not yet written
  int run = 0;       // how many of one pixel value they are, 0 when they are not all one
  std::uint8_t run_pixel = 0;
  // The string so far is written and a new one starts at `pixel`; (current, pixel) enters the
  // table while there is room, else the table starts again.
  const auto extend = [&](std::uint8_t pixel) {
    meet(pixel);
    code(current);
    if (free_code >= last_code) {
      code(clear);
      clear_table();
      free_code = end + 1;
      bits = code_size_ + 1;
      bits_limit = 1 << bits;
    } else {
      if (run > 0 && run_pixel == pixel) {
        runs[block[pixel] + static_cast<std::uint32_t>(run)] =
            static_cast<std::uint16_t>(free_code);
        ++run_lengths_[pixel];
      }
      const std::uint32_t entry = block[pixel] + static_cast<std::uint32_t>(current);
      next[entry] = static_cast<std::uint16_t>(free_code);
      entries[free_code++] = entry;
    }
    current = pixel;
    run = 1;
    run_pixel = pixel;
  };

  // A whole frame is read as it is, its rows one after another, but for its rows above and below
  // those drawn on, which are zeros read from marked_; a frame over the canvas is stored with its
  // unchanged pixels marked, some rows at a time.
  const std::uint8_t* rows = after.data() +
                             static_cast<std::size_t>(top) * static_cast<std::size_t>(width_) +
                             static_cast<std::size_t>(left);
  const auto row_bytes = static_cast<std::size_t>(width);
  const std::size_t at_once =
      std::max<std::size_t>(1, marked_bytes / row_bytes) * row_bytes;  // bytes of marked_
  const std::size_t all = static_cast<std::size_t>(height) * row_bytes;
  const std::size_t drawn_from = over ? 0 : static_cast<std::size_t>(drawn_top) * row_bytes,
                    drawn_to = over ? all : static_cast<std::size_t>(drawn_bottom) * row_bytes;
  const bool blanks = drawn_from > 0 || drawn_to < all;
  if ((over || blanks) && marked_size_ < at_once) {
    marked_.reset(new std::uint8_t[at_once]);
    marked_size_ = at_once;
  }
  if (blanks) std::memset(marked_.get(), 0, at_once);
  for (std::size_t done = 0, n = 0; done < all; done += n) {
    const std::uint8_t* in = rows + done;
    // A piece of blank rows is all zeros: its runs are as long as the piece, unread.
    bool blank = false;
    if (over) {
      n = std::min(at_once, all - done);
      const auto y = static_cast<int>(done / row_bytes);
      const auto count = static_cast<int>(n / row_bytes);
      for (int i = 0; i < count; ++i) {
        const std::uint8_t* a =
            rows + static_cast<std::size_t>(y + i) * static_cast<std::size_t>(width_);
        mark_unchanged(a, canvas_ + (a - after.data()),
                       marked_.get() + static_cast<std::size_t>(i) * row_bytes, width,
                       static_cast<std::uint8_t>(unchanged_));
      }
      in = marked_.get();
    } else if (done < drawn_from || done >= drawn_to) {
      n = std::min(at_once, (done < drawn_from ? drawn_from : all) - done);
      in = marked_.get();
      blank = true;
    } else {
      n = drawn_to - done;
    }
    const auto same_from = [&](std::size_t x, std::size_t to, std::uint8_t pixel) {
      return blank ? to - x : run_length(in, x, to, pixel);
    };
    std::size_t x = 0;
    if (current < 0) {
      meet(in[0]);
      current = run_pixel = in[x++];
      run = 1;
    }
    while (x < n) {
      if (run > 0) {
        const std::uint8_t pixel = in[x];
        if (pixel == run_pixel) {
          // Through the run as far as the table knows it.
          const auto known = static_cast<std::size_t>(run_lengths_[pixel]);
          const std::size_t length =
              same_from(x, std::min(n, x + known - static_cast<std::size_t>(run) + 1), pixel);
          const std::size_t taken = std::min(length, known - static_cast<std::size_t>(run));
          run += static_cast<int>(taken);
          x += taken;
          const std::uint32_t at = block[pixel];
          current = runs[at + static_cast<std::uint32_t>(run) - 1];
          if (taken == length) continue;
          // Past what the table knows: each string of the rest of the run is one pixel longer
          // than the one before, and its code the next one given out, until the run ends or the
          // table is full.
          std::size_t rest = same_from(x, n, pixel);
          while (free_code < last_code) {
            code(current);
            runs[at + static_cast<std::uint32_t>(run)] = static_cast<std::uint16_t>(free_code);
            ++run_lengths_[pixel];
            const std::uint32_t entry = at + static_cast<std::uint32_t>(current);
            next[entry] = static_cast<std::uint16_t>(free_code);
            entries[free_code] = entry;
            const int added = free_code++;
            const std::size_t take = std::min(rest, static_cast<std::size_t>(run) + 1);
            x += take;
            rest -= take;
            if (take <= static_cast<std::size_t>(run)) {
              current = runs[at + static_cast<std::uint32_t>(take) - 1];
              run = static_cast<int>(take);
              break;
            }
            current = added;
            ++run;
            if (rest == 0) break;
          }
          if (rest == 0) continue;  // else the table is full, and the run goes on
          extend(pixel);
          ++x;
          continue;
        }
        ++x;
        const std::uint16_t longer = next[block[pixel] + static_cast<std::uint32_t>(current)];
        if (longer == 0) {
          extend(pixel);
          continue;
        }
        current = longer;
        run = 0;
      }
      // A string of more than one value, through the table as far as it knows it: first as far
      // as the last walk from the same string went, when the pixels are those it went through.
      auto string = static_cast<std::uint32_t>(current);
      const std::size_t from = x;
      if (const Walk& last = walks[string];
          last.length > 0 && last.length <= n - x && stored_ - last.at <= walked_size &&
          std::memcmp(in + x, walked + last.at % walked_size, last.length) == 0) {
        x += last.length;
        string = last.end;
      }
      for (; x < n; ++x) {
        const std::uint16_t longer = next[block[in[x]] + string];
        if (longer == 0) break;
        string = longer;
      }
      if (const std::size_t length = x - from; length >= min_walk) {
        std::size_t at = stored_ % walked_size;
        if (at + length > walked_size) {
          stored_ += static_cast<std::uint32_t>(walked_size - at);
          at = 0;
        }
        std::memcpy(walked + at, in + from, length);
        walks[current] = {static_cast<std::uint16_t>(string), static_cast<std::uint16_t>(length),
                          stored_};
        stored_ += static_cast<std::uint32_t>(length);
      }
      current = static_cast<int>(string);
      if (x < n) extend(in[x++]);
    }
  }
  code(current);
  code(end);
  for (; pending_bits > 0; pending_bits -= 8, pending >>= 8)
    gathered[gathered_bytes++] = static_cast<std::uint8_t>(pending);
  put_blocks();
  if (gathered_bytes > 0) {
    out_ += static_cast<char>(gathered_bytes);
    out_.append(reinterpret_cast<const char*>(gathered), gathered_bytes);
  }
  out_ += '\0';
  clear_table();
  for (int i = 0; i < values_met_; ++i) block_[values_[i]] = unmet;
  values_met_ = 0;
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
