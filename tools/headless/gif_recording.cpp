#include "gif_recording.hpp"

#include <algorithm>
#include <cstdio>
#include <span>
#include <utility>

#include "platform/files/output_file.hpp"
#include "services/graphics/screen.hpp"

namespace sixteen::headless {

namespace {

// Hundredths of a second at a tick of the recording, each rounded to the nearest, so that the
// delays add up to the whole length: a tick is 65536/1193180 of a second, so its hundredths
// at tick t and a half are (2 * 6553600 t + 1193180) / (2 * 1193180), counted exactly in
// integers a tick at a time.
static_assert(ticks_per_second * 65536 == 1193180);
constexpr std::uint32_t hundredth_units = 2 * 1193180, tick_units = 2 * 6553600,
                        half_hundredth = 1193180;

}  // namespace

RunRecording::RunRecording(const RecordingOptions& options, Display& display, Clock& clock,
                           Speaker& speaker)
    : options_(options),
      display_(display),
      clock_(clock),
      speaker_(speaker),
      hundredths_left_(half_hundredth) {}

void RunRecording::start(const Screen& screen) {
  started_ = true;
  screen_ = &screen;
  sound_from_ = ticks_;
  if (options_.gif.empty()) return;
  encoder_ = std::make_unique<gif::Encoder>(std::span<const Rgb>(default_palette, 16));
  // The first frame is the screen when time first passes: what comes before it is never seen.
  dirty_ = true;
}

void RunRecording::stop(const Screen& screen) {
  if (!recording()) return;
  sound_until_ = ticks_;
  if (encoder_ != nullptr) {
    // Drawing not yet reported (a run that ends in a fault tells the display nothing more) is
    // found all the same: the screen knows what was drawn on.
    dirty_ = true;
    capture(screen);
    encoder_->hold(final_hold);
    gif_ = encoder_->finish();
    encoder_.reset();
  }
  stopped_ = true;
}

void RunRecording::capture(const Screen& screen) {
  if (!dirty_) return;
  dirty_ = false;
  const ModeInfo& mode = screen.mode();
  // Only what was drawn on since the last frame can differ from it.
  const Screen::Area touched = screen.take_touched();
  const bool blank = std::exchange(blank_, false);
  if (touched.empty() && shown_mode_ == &mode && !blank) return;
  // A graphics screen is looked at in place.
  std::vector<std::uint8_t> drawn;
  std::span<const std::uint8_t> image = screen.pixels();
  if (!mode.graphics()) {
    drawn = screen.image();
    image = drawn;
  }
  if (options_.pixels || (mode.width == gif::shown_width && mode.height == gif::shown_height)) {
    const gif::Area area = {touched.left, touched.top, touched.right, touched.bottom};
    // A new mode's screen may differ anywhere from the last frame, but is colour 0 outside what
    // was drawn on since.
    if (blank) encoder_->show(image, mode.width, mode.height, {}, area);
    else encoder_->show(image, mode.width, mode.height, area);
    shown_mode_ = &mode;
    return;
  }
  gif::Area changed = {gif::shown_at(touched.left, mode.width, gif::shown_width),
                       gif::shown_at(touched.top, mode.height, gif::shown_height),
                       gif::shown_at(touched.right, mode.width, gif::shown_width),
                       gif::shown_at(touched.bottom, mode.height, gif::shown_height)};
  if (shown_mode_ != &mode || blank) {
    shown_.resize(static_cast<std::size_t>(gif::shown_width) * gif::shown_height);
    shown_mode_ = &mode;
    changed = {0, 0, gif::shown_width, gif::shown_height};
  }
  gif::shown_4_3_rows(image, mode.width, mode.height, shown_, changed.top, changed.bottom);
  encoder_->show(shown_, gif::shown_width, gif::shown_height, changed);
}

void RunRecording::tick_passes(const Screen& screen) {
  capture(screen);
  hundredths_left_ += tick_units;
  encoder_->hold(hundredths_left_ / hundredth_units);
  hundredths_left_ %= hundredth_units;
}

std::vector<std::string> RunRecording::write(const std::function<void(const std::string&)>& warn) {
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
    // Its length is known only now, at the end of the run: said before the file is written, so
    // that a run given the wrong keys can still be stopped.
    if (const std::uint64_t bytes = wav::file_bytes(seconds); bytes > warned_wav_bytes) {
      char length[64];
      std::snprintf(length, sizeof length, "%.1Lf minutes, %llu MB", seconds / 60,
                    static_cast<unsigned long long>(bytes / 1000000));
      warn(options_.wav + ": the sound is " + length +
           "; writing it all (--record-from and --record-until cut it)");
    }
    if (std::string error = wav::write(options_.wav, tones, seconds); !error.empty())
      errors.push_back(error);
  }
  return errors;
}

void RunRecording::mode_changed(const Screen& screen) {
  dirty_ = true;
  // A new mode starts with every pixel 0, its memory not yet given by the system: the first frame
  // reads only what is drawn on from now on.
  if (encoder_ != nullptr && recording() && screen.mode().graphics()) {
    (void)screen.take_touched();
    blank_ = true;
  }
  display_.mode_changed(screen);
}

void RunRecording::frame_changed(const Screen& screen) {
  dirty_ = true;
  display_.frame_changed(screen);
  if (options_.pace == 0 || encoder_ == nullptr || !recording() || ++drawn_ < options_.pace) return;
  drawn_ = 0;
  tick_passes(screen);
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
  if (encoder_ != nullptr && recording()) tick_passes(*screen_);
  ++ticks_;
  clock_.wait_for_tick_change();
}

void RunRecording::queue_tone(double frequency_hz, double seconds) {
  tones_.push_back({ticks_, frequency_hz, seconds});
  speaker_.queue_tone(frequency_hz, seconds);
}

void RunRecording::wait_until_drained() { speaker_.wait_until_drained(); }
// The program's end, the screen as it left it: a recording still going ends here.
void RunRecording::silence() {
  if (recording()) stop(*screen_);
  speaker_.silence();
}

}  // namespace sixteen::headless
