// What the window and the speaker share of SDL: the hints to set before any part of it starts,
// and reading the monotonic clock the tick boundaries are given on.
#pragma once

#include <ctime>

namespace sixteen::window {

// Before each SDL_InitSubSystem: SIGINT and SIGTERM stay with the terminal back end, whose
// handlers restore the terminal; the screen saver may start while a program waits at a prompt.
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

 private:
  void restore();
  int saved_;
};

// CLOCK_MONOTONIC in nanoseconds.
long long monotonic_ns();
long long to_ns(const timespec& t);
// Sleeps until `at_ns` on CLOCK_MONOTONIC.
void sleep_until_ns(long long at_ns);

}  // namespace sixteen::window
