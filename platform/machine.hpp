// The real machine a program's executable runs on: the back ends chosen at start and put
// together behind the four ports, and the end request they share with the session.
//
// The text screen is the console (the user's terminal, or plain lines). A graphics screen opens
// a window; when none can be opened it is drawn in the terminal, when standard input and output
// are one that can show it; else it is not shown and the program runs on, with keys from the
// console. SIXTEEN_BACKEND=window|terminal|headless forces a choice: window fails with an error
// when no window opens, terminal never opens one, headless uses neither the window nor the
// terminal (plain lines out, keys from the lines of standard input). A window whose display is
// lost (the window killed, the X server gone) ends the program with one line and status 1, the
// terminal restored.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/host/system_clock.hpp"
#include "services/ports.hpp"
#include "platform/terminal/terminal.hpp"
#include "platform/window/window.hpp"
#include "services/session.hpp"

namespace sixteen::machine {

enum class Backend { automatic, window, terminal, headless };

// SIXTEEN_BACKEND's value; an unknown value is an error for the caller to report.
bool parse_backend(const char* value, Backend& backend);

class Machine : private Display, private Keyboard, private Clock {
 public:
  Machine(std::string_view name, Backend backend);
  ~Machine() override;
  Ports ports() { return {*this, *this, *this, *speaker_, &end_}; }
  SessionOptions start() const { return console_->start(); }

 private:
  Display& shown(const Screen& screen);
  // The window's display went: one line, the console restored, the process ended with
  // status_display_lost.
  [[noreturn]] void display_lost(const char* why);
  static constexpr int status_display_lost = 1;

  void mode_changed(const Screen& screen) override;
  void frame_changed(const Screen& screen) override { shown(screen).frame_changed(screen); }
  void text_written(const Screen& screen, int row, int column) override {
    shown(screen).text_written(screen, row, column);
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

  std::string name_;
  Backend backend_;
  EndRequest end_;  // set by the back ends, read by the session
  host::SystemClock clock_;
  std::unique_ptr<terminal::Console> console_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<window::Window> window_;
  bool window_failed_ = false;
  terminal::Picture* picture_ = nullptr;  // the console's, while it shows a graphics screen
  bool picture_failed_ = false;
  std::unique_ptr<Display> unseen_;  // a graphics screen that no back end shows
};

}  // namespace sixteen::machine
