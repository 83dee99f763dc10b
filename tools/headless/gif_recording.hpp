// A recording of a run on the headless back end: the screen as an animated GIF on the virtual
// clock, the speaker's tones as a WAV file. It stands between the session and the back end's
// display, clock and speaker, and passes every call on.
//
// A frame is the screen as it is when the program lets virtual time pass (a pause, a tone, any
// wait for the next tick), held until the screen next differs when time passes; what is drawn
// and drawn over without time passing is never shown, unless a pace is set: then every `pace`
// drawing calls also count as one tick of the recording's own time (the program's clock and the
// sound do not see it). The last frame is held a further two seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/gif.hpp"
#include "services/ports.hpp"
#include "tools/headless/wav.hpp"

namespace sixteen::headless {

// Larger, a sound file is said to be large before it is written.
inline constexpr std::uint64_t warned_wav_bytes = 100'000'000;

inline constexpr unsigned final_hold = 200;  // hundredths of a second

struct RecordingOptions {
  std::string gif, wav;    // empty: not wanted
  std::uint64_t pace = 0;  // drawing calls a paced tick; 0 for none
  bool pixels = false;     // the frame's own pixels, not the 4:3 screen
};

class RunRecording : public Display, public Clock, public Speaker {
 public:
  RunRecording(const RecordingOptions& options, Display& display, Clock& clock, Speaker& speaker);

  // The part recorded begins (the screen as it is now is on show) and ends; a recording that
  // never began is not written.
  void start(const Screen& screen);
  void stop(const Screen& screen);
  bool started() const { return started_; }
  bool stopped() const { return stopped_; }
  // Writes the files asked for; the messages of those that could not be written. A sound file
  // larger than warned_wav_bytes is first told to `warn`, and written all the same.
  std::vector<std::string> write(const std::function<void(const std::string&)>& warn);

  void mode_changed(const Screen& screen) override;
  void frame_changed(const Screen& screen) override;
  void text_written(const Screen& screen, int row, int column) override;
  void text_scrolled(const Screen& screen, int first_row, int last_row) override;
  void cursor_moved(const Screen& screen, int row, int column) override;
  void present(const Screen& screen) override;
  std::uint32_t ticks() override;
  void wait_for_tick_change() override;
  void queue_tone(double frequency_hz, double seconds) override;
  void wait_until_drained() override;
  void silence() override;

 private:
  bool recording() const { return started_ && !stopped_; }
  // The screen at this moment of the recording: a new frame when it differs from the last.
  void capture(const Screen& screen);
  // One tick of the recording's time: the frame on show is held for it.
  void tick_passes(const Screen& screen);

  const RecordingOptions& options_;
  Display& display_;
  Clock& clock_;
  Speaker& speaker_;
  bool started_ = false, stopped_ = false;
  const Screen* screen_ = nullptr;  // the session's, valid for the whole run

  std::unique_ptr<gif::Encoder> encoder_;
  std::string gif_;
  bool dirty_ = true;
  // The mode changed since the last frame: the screen is colour 0 outside the area touched.
  bool blank_ = false;
  // The screen as the 4:3 frame shows it, kept from frame to frame so that only the rows drawn
  // on are made again; the mode of the last frame, none before the first.
  std::vector<std::uint8_t> shown_;
  const ModeInfo* shown_mode_ = nullptr;
  std::uint64_t drawn_ = 0;  // drawing calls towards the next paced tick
  // The recording's time so far past whole hundredths of a second, in the units its ticks'
  // delays are counted in (gif_recording.cpp).
  std::uint32_t hundredths_left_;

  std::uint64_t ticks_ = 0;  // of the program's clock, from the start of the run
  std::uint64_t sound_from_ = 0, sound_until_ = 0;
  struct QueuedTone {
    std::uint64_t tick;
    double frequency_hz, seconds;
  };
  std::vector<QueuedTone> tones_;
};

}  // namespace sixteen::headless
