#include "gif_recording.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "services/graphics/screen.hpp"
#include "tools/headless/output_file.hpp"

namespace sixteen::headless {

namespace {

// Hundredths of a second at a tick of the recording, rounded the same way at every tick so that
// the delays add up to the whole length.
std::uint64_t hundredths(std::uint64_t tick) {
  return static_cast<std::uint64_t>(
      std::llround(static_cast<long double>(tick) * 100 / ticks_per_second));
}

}  // namespace

RunRecording::RunRecording(const RecordingOptions& options, Display& display, Clock& clock,
                           Speaker& speaker)
    : options_(options), display_(display), clock_(clock), speaker_(speaker) {}

void RunRecording::start(const Screen& screen) {
  started_ = true;
  screen_ = &screen;
  sound_from_ = ticks_;
  if (options_.gif.empty()) return;
  encoder_ = std::make_unique<gif::Encoder>(std::span<const Rgb>(default_palette, 16));
  dirty_ = true;
  capture(screen);
}

void RunRecording::stop(const Screen& screen) {
  if (!recording()) return;
  sound_until_ = ticks_;
  if (encoder_ != nullptr) {
    dirty_ = true;
    capture(screen);
    emit(final_hold);
    gif_ = encoder_->finish();
    encoder_.reset();
  }
  stopped_ = true;
}

void RunRecording::capture(const Screen& screen) {
  if (!dirty_) return;
  dirty_ = false;
  const ModeInfo& mode = screen.mode();
  int width = mode.width, height = mode.height;
  // A graphics screen is looked at in place; only a change is copied.
  std::vector<std::uint8_t> drawn;
  std::span<const std::uint8_t> image = screen.pixels();
  if (!mode.graphics()) {
    drawn = screen.image();
    image = drawn;
  }
  if (!options_.pixels && (width != gif::shown_width || height != gif::shown_height)) {
    drawn = gif::shown_4_3(image, width, height);
    image = drawn;
    width = gif::shown_width;
    height = gif::shown_height;
  }
  if (width == shown_width_ && height == shown_height_) {
    // Only the rows from the first to the last that differ are copied.
    const auto row = static_cast<std::size_t>(width);
    std::size_t top = 0, bottom = static_cast<std::size_t>(height);
    const auto same = [&](std::size_t y) {
      return std::memcmp(image.data() + y * row, shown_.data() + y * row, row) == 0;
    };
    while (top < bottom && same(top)) ++top;
    if (top == bottom) return;
    while (same(bottom - 1)) --bottom;
    // A frame on show for no time at all was never seen.
    if (shown_since_ != time_) emit(0);
    std::memcpy(shown_.data() + top * row, image.data() + top * row, (bottom - top) * row);
    if (shown_since_ != time_) {
      changed_from_ = static_cast<int>(top);
      changed_to_ = static_cast<int>(bottom);
    } else {  // the frame replaced was never given to the encoder: its rows changed too
      changed_from_ = std::min(changed_from_, static_cast<int>(top));
      changed_to_ = std::max(changed_to_, static_cast<int>(bottom));
    }
  } else {
    if (!shown_.empty() && shown_since_ != time_) emit(0);
    shown_.assign(image.begin(), image.end());
    changed_from_ = 0;
    changed_to_ = height;
  }
  shown_width_ = width;
  shown_height_ = height;
  shown_since_ = time_;
}

void RunRecording::emit(std::uint64_t extra) {
  encoder_->add(shown_, shown_width_, shown_height_,
                hundredths(time_) - hundredths(shown_since_) + extra, changed_from_, changed_to_);
}

std::vector<std::string> RunRecording::write() {
  std::vector<std::string> errors;
  if (!stopped_) return errors;
  if (!options_.gif.empty())
    if (std::string error = write_whole_file(options_.gif, gif_); !error.empty())
      errors.push_back(error);
  if (!options_.wav.empty()) {
    std::vector<wav::Tone> tones;
    for (const QueuedTone& tone : tones_)
      tones.push_back(
          {(static_cast<long double>(tone.tick) - static_cast<long double>(sound_from_)) /
               ticks_per_second,
           tone.frequency_hz, tone.seconds});
    const long double seconds =
        static_cast<long double>(sound_until_ - sound_from_) / ticks_per_second;
    if (std::string error = wav::write(options_.wav, tones, seconds); !error.empty())
      errors.push_back(error);
  }
  return errors;
}

void RunRecording::mode_changed(const Screen& screen) {
  dirty_ = true;
  display_.mode_changed(screen);
}

void RunRecording::frame_changed(const Screen& screen) {
  dirty_ = true;
  display_.frame_changed(screen);
  if (options_.pace == 0 || encoder_ == nullptr || !recording() || ++drawn_ < options_.pace) return;
  drawn_ = 0;
  capture(screen);
  ++time_;
}

void RunRecording::text_written(const Screen& screen, int row, int column) {
  dirty_ = true;
  display_.text_written(screen, row, column);
}

void RunRecording::text_scrolled(const Screen& screen, int first_row, int last_row) {
  dirty_ = true;
  display_.text_scrolled(screen, first_row, last_row);
}

void RunRecording::cursor_moved(const Screen& screen, int row, int column) {
  display_.cursor_moved(screen, row, column);
}

void RunRecording::present(const Screen& screen) { display_.present(screen); }

std::uint32_t RunRecording::ticks() { return clock_.ticks(); }

void RunRecording::wait_for_tick_change() {
  if (encoder_ != nullptr && recording()) {
    if (screen_ != nullptr) capture(*screen_);
    ++time_;
  }
  ++ticks_;
  clock_.wait_for_tick_change();
}

void RunRecording::queue_tone(double frequency_hz, double seconds) {
  tones_.push_back({ticks_, frequency_hz, seconds});
  speaker_.queue_tone(frequency_hz, seconds);
}

void RunRecording::wait_until_drained() { speaker_.wait_until_drained(); }
void RunRecording::silence() { speaker_.silence(); }

}  // namespace sixteen::headless
