#include "browser.hpp"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "services/calendar.hpp"
#include "services/console/cp866.hpp"
#include "services/graphics/screen.hpp"

// The page's half of each call: the bridge (platform/web/bridge.js) gives the module an object
// `sixteen` with these members. The awaited ones suspend the program (ASYNCIFY) and give the
// browser its event loop.
// clang-format off
EM_JS(void, page_set_palette, (const void* rgb), {
  Module.sixteen.setPalette(HEAPU8.slice(rgb, rgb + 48));
});
EM_JS(void, page_paint, (const void* indices, const void* colours, int width, int height), {
  Module.sixteen.paint(HEAPU8.subarray(indices, indices + width * height),
                       HEAPU32.subarray(colours >> 2, (colours >> 2) + width * height), width, height);
});
EM_JS(void, page_text, (const char* lines), {
  if (Module.sixteen.text) Module.sixteen.text(UTF8ToString(lines));
});
EM_JS(double, page_local_seconds, (), { return Module.sixteen.localSeconds(); });
EM_JS(int, page_stop_requested, (), { return Module.sixteen.stopRequested() ? 1 : 0; });
EM_JS(int, page_visibility, (), { return Module.sixteen.visibility(); });
EM_ASYNC_JS(int, page_next_key, (double tick, double waited), {
  return await Module.sixteen.nextKey(tick, waited);
});
EM_ASYNC_JS(void, page_sleep, (double ms), { await Module.sixteen.sleep(ms); });
EM_ASYNC_JS(void, page_yield, (), { await Module.sixteen.yieldToPage(); });
EM_JS(void, page_tone, (double frequency_hz, double seconds), {
  Module.sixteen.tone(frequency_hz, seconds);
});
EM_ASYNC_JS(void, page_drained, (), { await Module.sixteen.drained(); });
EM_JS(void, page_silence, (), { Module.sixteen.silence(); });
// clang-format on

namespace sixteen::web {

namespace {

// A long drawing loop gives the browser its event loop this often, painting first.
constexpr double yield_every_ms = 1000.0 / 60;
// The clock is read only every so many drawing calls: each one is cheap, a read is not free.
constexpr unsigned calls_per_check = 8;
// The most boundaries a late wake leaves to the waits after it: a second's. A page held up for
// longer goes on from where it is, rather than racing through its pauses.
constexpr long long most_behind = 18;

// A pixel as the canvas's image holds it: red, green, blue and opaque, in memory order.
std::uint32_t canvas_word(const Rgb& colour) {
  return colour.r | static_cast<std::uint32_t>(colour.g) << 8 |
         static_cast<std::uint32_t>(colour.b) << 16 | 0xFF000000U;
}

// The frame in the canvas's pixels (`out`, as many as `indices`), converted here rather than by
// the page: a page's first run would convert its first frames in the browser's slowest tier of
// JavaScript, milliseconds a frame. Two pixels a step from the table of every pair of colours:
// a first run converts in the engine's baseline code, where each step costs what it does. Kept
// out of the paint, which the waits' suspension instruments, so that it is small enough for the
// engine's optimizing compiler to have it ready by the next frame.
[[gnu::noinline]] void canvas_pixels(std::span<const std::uint8_t> indices,
                                     const std::array<std::uint64_t, 256>& pairs,
                                     std::uint32_t* out) {
  const std::size_t count = indices.size();
  const std::uint8_t* in = indices.data();
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    std::uint16_t two;
    std::memcpy(&two, in + i, sizeof two);  // the first pixel in the low byte, as memory holds it
    const std::uint64_t words = pairs[(two & 0x0F) | (two >> 4 & 0xF0)];
    std::memcpy(out + i, &words, sizeof words);
  }
  if (i < count) out[i] = static_cast<std::uint32_t>(pairs[in[i] & 15]);
}

}  // namespace

Browser::Browser(EndRequest& end, std::optional<std::uint32_t> start_tick)
    : end_(end), start_ms_(emscripten_get_now()), last_yield_ms_(start_ms_) {
  // A fixed start begins a hair inside its tick, so that the floor of the product is that tick.
  start_seconds_ =
      start_tick ? within_tick(*start_tick) : static_cast<long double>(page_local_seconds());
  page_set_palette(default_palette);
  static_assert(sizeof default_palette == 48);
  // The first colour in the low word, as little-endian memory puts it first.
  for (std::size_t pair = 0; pair < canvas_pairs_.size(); ++pair)
    canvas_pairs_[pair] = canvas_word(default_palette[pair & 15]) |
                          std::uint64_t{canvas_word(default_palette[pair >> 4])} << 32;
}

void Browser::mode_changed(const Screen& screen) {
  screen_ = &screen;  // valid for the life of the session
  dirty_ = true;
}

void Browser::frame_changed(const Screen& screen) {
  dirty_ = true;
  if (++calls_since_check_ < calls_per_check) return;
  calls_since_check_ = 0;
  if (emscripten_get_now() - last_yield_ms_ < yield_every_ms) return;
  paint(screen, false);
  yield();
}

void Browser::text_written(const Screen& screen, int, int) {
  // Text on a graphics screen comes with frame_changed; a long run of text alone yields here.
  if (!screen.mode().graphics()) frame_changed(screen);
}

void Browser::text_scrolled(const Screen& screen, int, int) { text_written(screen, 0, 0); }

void Browser::cursor_moved(const Screen& screen, int row, int column) {
  screen_ = &screen;
  cursor_row_ = row;
  cursor_column_ = column;
  dirty_ = true;
}

void Browser::present(const Screen& screen) {
  screen_ = &screen;
  // A pause counts from its call, so that a boundary passed while its present painted is waited.
  const long long from = tick_index();
  if (dirty_) paint(screen, false);
  ticks_waited_ += tick_index() - from;
  learn_of_stop();
}

void Browser::paint(const Screen& screen, bool with_cursor) {
  const ModeInfo& mode = screen.mode();
  dirty_ = false;
  painted_graphics_ = mode.graphics();
  if (mode.graphics()) {  // the services draw the input cursor into the frame themselves
    page_paint(screen.pixels().data(), to_canvas(screen.pixels()), mode.width, mode.height);
    return;
  }
  // The text screen's lines as text too, for the page's readers (a screen reader, the tests).
  std::string lines;
  for (int row = 1; row <= mode.rows; ++row) {
    lines += cp866_to_utf8(screen.row_text(row));
    if (row < mode.rows) lines += '\n';
  }
  if (lines != text_) {
    text_ = std::move(lines);
    page_text(text_.c_str());
  }
  frame_ = screen.image();
  if (with_cursor && cursor_row_ >= 1 && cursor_row_ <= mode.rows && cursor_column_ >= 1 &&
      cursor_column_ <= mode.columns) {
    // An underline in the last two pixel rows but one of the cell, as a text screen's cursor.
    for (int y = mode.cell_height - 3; y < mode.cell_height - 1; ++y)
      for (int x = 0; x < 8; ++x)
        frame_[static_cast<std::size_t>(((cursor_row_ - 1) * mode.cell_height + y) * mode.width +
                                        (cursor_column_ - 1) * 8 + x)] = text_colour;
  }
  page_paint(frame_.data(), to_canvas(frame_), mode.width, mode.height);
}

const std::uint32_t* Browser::to_canvas(std::span<const std::uint8_t> indices) {
  // Not zeroed when made: every pixel is written, and a first frame's pages are touched once.
  if (colours_count_ != indices.size()) {
    colours_.reset(new std::uint32_t[indices.size()]);
    colours_count_ = indices.size();
  }
  canvas_pixels(indices, canvas_pairs_, colours_.get());
  return colours_.get();
}

void Browser::yield() {
  page_yield();
  behind_ = 0;  // the page has had its turn: a lag left is dropped, never made up after it
  last_yield_ms_ = emscripten_get_now();
  learn_of_stop();
}

void Browser::learn_of_stop() {
  if (page_stop_requested() != 0) end_.end(0);
}

Key Browser::next_key() {
  // On the text screen the cursor is the display's to show, while a key is awaited.
  const bool text = screen_ != nullptr && !screen_->mode().graphics();
  if (text) paint(*screen_, true);
  const int code = page_next_key(ticks(), static_cast<double>(ticks_waited_));
  behind_ = 0;  // the time spent waiting for the key is no pause's
  if (text) dirty_ = true;
  last_yield_ms_ = emscripten_get_now();
  learn_of_stop();
  if (code < 0 || end_.requested()) return {};
  // The bridge sends a key as its kind (a KeyKind, numbered as the build's constants number it
  // for the bridge) times 256 plus its code; none of the kinds past `other` comes from a key.
  const int kind = code >> 8;
  if (kind > static_cast<int>(KeyKind::other)) return {};
  return {static_cast<KeyKind>(kind), static_cast<std::uint8_t>(code & 0xFF)};
}

long double Browser::seconds() const {
  return start_seconds_ + static_cast<long double>(emscripten_get_now() - start_ms_) / 1000;
}

long long Browser::tick_index() const { return sixteen::tick_index(seconds()) - behind_; }

std::uint32_t Browser::ticks() { return tick_of_day(tick_index()); }

void Browser::wait_for_tick_change() {
  const long long from = tick_index();
  if (behind_ > 0) {
    --behind_;  // a boundary a late wake slept past: passed already
  } else {
    const int visibility = page_visibility();  // even while shown; changes at every change
    while (tick_index() == from && !end_.requested()) {
      const long double now = seconds();
      // The page wakes it at whole milliseconds past the boundary; one woken early sleeps again
      // for the rest only.
      page_sleep(static_cast<double>((next_tick_start(now) - now) * 1000));
      last_yield_ms_ = emscripten_get_now();
      learn_of_stop();
    }
    // Woken late (a busy page, a slow paint), past more boundaries than the one waited for: the
    // rest are the next waits', which pass them at once, so that the pause after a late one
    // still ends on its own boundary and the program keeps time to the tick. Only on a page
    // shown throughout the sleep: a hidden one's wakes may be throttled to one a second, and
    // its waits go on as they come.
    if (page_visibility() == visibility && visibility % 2 == 0)
      behind_ = std::clamp(tick_index() - from - 1, 0LL, most_behind);
  }
  // Every boundary passed counts, as a pause counts them, however late the wake.
  ticks_waited_ += tick_index() - from;
}

void Browser::queue_tone(double frequency_hz, double seconds) { page_tone(frequency_hz, seconds); }

void Browser::wait_until_drained() {
  page_drained();
  behind_ = 0;
  last_yield_ms_ = emscripten_get_now();
  learn_of_stop();
}

void Browser::silence() { page_silence(); }

bool Browser::picture_left() const {
  return painted_graphics_ && screen_ != nullptr && !screen_->mode().graphics();
}

}  // namespace sixteen::web
