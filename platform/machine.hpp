// The real machine a program's executable runs on: the back ends chosen at start and put
// together behind the four ports, and the end request they share with the session.
//
// Each kind of back end is the first of its table that can run here. The text screen is the
// console (the user's terminal, else plain lines); the tones play on the sound device, else ring
// the console's bell, chosen at the first tone. A graphics screen goes to the first of the
// graphics outputs, tried when the program first leaves the text screen:
// a window; else the picture drawn in the terminal, when standard input and output are one that
// can show it; else it is not shown and the program runs on, with keys from the console.
// SIXTEEN_BACKEND=window|terminal|headless forces a choice: window fails with an error when no
// window opens, terminal never opens one, headless uses neither the window nor the terminal
// (plain lines out, keys from the lines of standard input). A window whose display is lost (the
// window killed, the X server gone) ends the program with one line and status 1, the terminal
// restored. A graphics screen that is not shown still shows its text: the prompts, the typed
// echo and its lines go out as plain lines, as a text program's do.
//
// The picture in the terminal uses the pixel graphics the terminal says it has when asked at the
// picture's start (sixels, kitty images), else what TERM tells. SIXTEEN_PICTURE=symbols|sixel|
// kitty forces the format, SIXTEEN_COLOURS=16|256|true the colours of the symbols.
//
// SIXTEEN_VOLUME=0..100 (whole numbers; unset or empty: 100) sets the tones' loudness; 0 is
// silence, and rings no terminal bell in their place. The timing is the same at every volume.
//
// An unknown value of any of these is one line and status 2.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"
#include "platform/graphics_output.hpp"
#include "platform/host/system_clock.hpp"
#include "platform/speaker.hpp"
#include "platform/start.hpp"
#include "services/ports.hpp"
#include "services/session.hpp"

namespace sixteen::machine {

// The tables of back ends, each in the order it is tried.
std::span<const ConsoleEntry> consoles();
std::span<const OutputEntry> graphics_outputs();
std::span<const SpeakerEntry> speakers();

// The first of the speakers that can run.
std::unique_ptr<Speaker> open_speaker(const SpeakerRequest& request);

// What SIXTEEN_BACKEND's value chooses: null for auto (unset or empty too), else its entry.
// An unknown value is false, with the error: the values there are.
bool choose_backend(const char* value, const OutputEntry*& chosen, std::string& error);

// SIXTEEN_BACKEND's choice, and every back end's settings checked through its row; false with
// the error of the first unknown value.
bool read_settings(const OutputEntry*& chosen, std::string& error);

// The window's keys and every SIXTEEN_* setting but SIXTEEN_BACKEND, a line each, indented for a
// help.
extern const char* const window_keys_and_settings;

// The help of a program run as `command` (its own name, or "sixteen NAME").
std::string program_help(std::string_view command, std::string_view name, const About& about);

// run's command line, for the program's executable and for the front command (`command` is how
// the messages start, "NAME" or "sixteen"; a program's --help and --version name it too).
int run_command(const std::vector<std::string>& args, std::string_view command,
                std::string_view name, const std::function<void(Session&)>& routine,
                const About& about);

class Machine : private Display, private Keyboard, private Clock, private Speaker {
 public:
  // `chosen` as choose_backend gives it.
  Machine(std::string_view name, const OutputEntry* chosen);
  ~Machine() override;
  Ports ports() { return {*this, *this, *this, *this, &end_}; }
  SessionOptions start() const { return console_->start(); }

 private:
  Display& shown(const Screen& screen);
  void open_output(const Screen& screen);
  // The window's display went: one line, the console restored, the process ended with
  // status_display_lost.
  [[noreturn]] void display_lost(const char* why);
  static constexpr int status_display_lost = 1;

  void mode_changed(const Screen& screen) override;
  void frame_changed(const Screen& screen) override { shown(screen).frame_changed(screen); }
  void text_written(const Screen& screen, int row, int column) override {
    shown(screen).text_written(screen, row, column);
  }
  void text_run_written(const Screen& screen, int row, int first_column, int last_column) override {
    shown(screen).text_run_written(screen, row, first_column, last_column);
  }
  void text_scrolled(const Screen& screen, int first_row, int last_row) override {
    shown(screen).text_scrolled(screen, first_row, last_row);
  }
  void cursor_moved(const Screen& screen, int row, int column) override {
    shown(screen).cursor_moved(screen, row, column);
  }
  void present(const Screen& screen) override { shown(screen).present(screen); }

  Key next_key() override;

  std::uint32_t ticks() override { return clock_.ticks(); }
  void wait_for_tick_change() override;

  void queue_tone(double frequency_hz, double seconds) override;
  void wait_until_drained() override {
    if (speaker_) speaker_->wait_until_drained();
  }
  void silence() override {
    if (speaker_) speaker_->silence();
  }

  std::string name_;
  const OutputEntry* chosen_;
  EndRequest end_;  // set by the back ends, read by the session
  host::SystemClock clock_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<Speaker> speaker_;         // from the first tone
  std::vector<const OutputEntry*> refused_;  // not tried again in this run
  std::unique_ptr<GraphicsOutput> output_;   // while a graphics screen is shown
};

}  // namespace sixteen::machine
