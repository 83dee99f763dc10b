// What the window and the speaker share of SDL: the hints to set before any part of it starts.
#pragma once

#include <ctime>

#include "platform/host/monotonic.hpp"

namespace sixteen::window {

// Before each SDL_InitSubSystem: SIGINT and SIGTERM stay with the terminal back end, whose
// handlers restore the terminal (a recording holds them back only until it is written:
// ending_signals.hpp); the screen saver may start while a program waits at a prompt.
void prepare_sdl();
// After each SDL_QuitSubSystem: once no part of SDL is in use, SDL lets go of what it holds.
void release_sdl();

// While one lives, standard error goes nowhere. The libraries under SDL report what they cannot
// find (a display, a sound card) there, line after line; the program says it once in its own
// way (the notice that no window opened, the bell).
class QuietErrors {
 public:
  QuietErrors();
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
  ~QuietErrors() { restore(); }
  // Standard error back at once, from wherever the program must say why it ends (the display
  // lost while a window opens); safe in a signal or error handler.
  static void end_all();

 private:
  void restore();
  int saved_;
};

// The monotonic clock the tick boundaries are given on.
using host::monotonic_ns;
using host::sleep_until_ns;
using host::to_ns;

}  // namespace sixteen::window
