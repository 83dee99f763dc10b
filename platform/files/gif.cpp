#include "gif.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace sixteen::gif {

namespace {

GifFileType* file_of(void* file) { return static_cast<GifFileType*>(file); }

// The screen descriptor is written before the largest frame is known: its size is put right at
// the end, at its fixed place after "GIF89a".
constexpr std::size_t size_offset = 6;

}  // namespace

int Encoder::append(GifFileType* file, const GifByteType* bytes, int length) {
  auto* sink = static_cast<Sink*>(file->UserData);
  try {
    sink->out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    return length;
  } catch (const std::bad_alloc&) {
    sink->out_of_memory = true;
    return 0;
  }
}

void Encoder::Close::operator()(void* file) const {
  int error = 0;
  EGifCloseFile(file_of(file), &error);
}

// giflib reports a failed write under an error of its own choosing (a full disk, mid-line), and
// ignores some: a failed append is known from the sink, whatever giflib said of it.
void Encoder::check(int result) const {
  if (sink_.out_of_memory) throw std::bad_alloc();
  if (result == GIF_OK) return;
  if (file_ != nullptr && file_of(file_.get())->Error == E_GIF_ERR_NOT_ENOUGH_MEM)
    throw std::bad_alloc();
  throw std::runtime_error("cannot encode the recording");
}

Encoder::Encoder(std::span<const Rgb> palette) {
  if (palette.empty() || palette.size() > 255) throw std::invalid_argument("gif: 1 to 255 colours");
  int error = 0;
  file_.reset(EGifOpen(&sink_, append, &error));
  if (file_ == nullptr) throw std::bad_alloc();
  GifFileType* file = file_of(file_.get());
  // One index more than the palette's stands for a pixel that did not change: runs of it pack
  // into almost nothing.
  unchanged_ = static_cast<int>(palette.size());
  int bits = 1;
  while ((1u << bits) < palette.size() + 1) ++bits;
  std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(
      GifMakeMapObject(1 << bits, nullptr), GifFreeMapObject);
  if (map == nullptr) throw std::bad_alloc();
  for (std::size_t i = 0; i < palette.size(); ++i)
    map->Colors[i] = {palette[i].r, palette[i].g, palette[i].b};
  EGifSetGifVersion(file, true);
  check(EGifPutScreenDesc(file, 0xFFFF, 0xFFFF, bits, 0, map.get()));
  // Repeated for ever.
  static const GifByteType application[] = "NETSCAPE2.0";
  static const GifByteType loop[] = {1, 0, 0};
  check(EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE));
  check(EGifPutExtensionBlock(file, 11, application));
  check(EGifPutExtensionBlock(file, 3, loop));
  check(EGifPutExtensionTrailer(file));
}

bool Encoder::show(std::span<const std::uint8_t> pixels, int width, int height) {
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
  }
  if (grows) canvas_.assign(next.size(), 0);
  width_ = canvas_width;
  height_ = canvas_height;
  // The rectangle that changed; the whole picture when it grew, since what lies outside the
  // frames before was never drawn.
  int left = 0, top = 0, right = canvas_width, bottom = canvas_height;
  if (!grows) {
    const auto row_same = [&](int y) {
      const std::size_t at = static_cast<std::size_t>(y) * stride;
      return std::memcmp(next.data() + at, canvas_.data() + at, stride) == 0;
    };
    while (top < bottom && row_same(top)) ++top;
    if (top == bottom) return false;
    while (row_same(bottom - 1)) --bottom;
    left = canvas_width;
    right = 0;
    for (int y = top; y < bottom; ++y) {
      const std::uint8_t* a = next.data() + static_cast<std::size_t>(y) * stride;
      const std::uint8_t* b = canvas_.data() + static_cast<std::size_t>(y) * stride;
      int first = 0, last = canvas_width;
      while (first < left && a[first] == b[first]) ++first;
      while (last > std::max(right, first) && a[last - 1] == b[last - 1]) --last;
      left = std::min(left, first);
      right = std::max(right, last);
    }
  }
  put(left, top, right - left, bottom - top, next, !grows);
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
    sink_.out[delay_at_] = static_cast<char>(held_ & 0xFF);
    sink_.out[delay_at_ + 1] = static_cast<char>(held_ >> 8);
  }
}

void Encoder::put(int left, int top, int width, int height, std::span<const std::uint8_t> after,
                  bool over) {
  GifFileType* file = file_of(file_.get());
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = 0;
  control.TransparentColor = unchanged_;
  GifByteType extension[4];
  const auto length = static_cast<int>(EGifGCBToExtension(&control, extension));
  // The extension goes out as "!", its label, its length and its bytes; the delay is the
  // second and third of them.
  const std::size_t extension_at = sink_.out.size();
  check(EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, length, extension));
  if (sink_.out.size() < extension_at + 6 || sink_.out[extension_at] != '!')
    throw std::logic_error("gif: the delay is not where it was looked for");
  delay_at_ = extension_at + 4;
  held_ = 0;
  check(EGifPutImageDesc(file, left, top, width, height, false, nullptr));
  const auto stride = static_cast<std::size_t>(width_);
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int y = top; y < top + height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(left);
    for (std::size_t x = 0; x < line.size(); ++x)
      line[x] = over && after[at + x] == canvas_[at + x] ? static_cast<GifPixelType>(unchanged_)
                                                         : after[at + x];
    check(EGifPutLine(file, line.data(), width));
  }
  ++frames_;
}

std::string Encoder::finish() {
  int error = 0;
  const int result = EGifCloseFile(file_of(file_.release()), &error);
  if (sink_.out_of_memory || (result != GIF_OK && error == E_GIF_ERR_NOT_ENOUGH_MEM))
    throw std::bad_alloc();
  if (result != GIF_OK) throw std::runtime_error("cannot encode the recording");
  if (frames_ == 0) throw std::logic_error("gif: a recording with no frame");
  const auto put16 = [&](std::size_t at, int value) {
    sink_.out[at] = static_cast<char>(value & 0xFF);
    sink_.out[at + 1] = static_cast<char>(value >> 8);
  };
  put16(size_offset, width_);
  put16(size_offset + 2, height_);
  return std::move(sink_.out);
}

}  // namespace sixteen::gif
