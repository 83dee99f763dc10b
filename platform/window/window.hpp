// The window back end: the graphics screen in an SDL2 window, its keys, and tones through SDL
// audio. A window exists only while a graphics mode is shown.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/ports.hpp"

namespace sixteen::window {

class Window {
 public:
  // Closes the window.
  virtual ~Window() = default;
  // Shows the graphics screen: mode changes, frames, text cells, the cursor. Presents lazily.
  virtual Display& display() = 0;
  // Keys typed into the window, in order, none lost. Closing the window asks the program to end
  // with status 0, Ctrl+C in it with status 130 (through the end request the window was opened
  // with); a wait or a display call that learns of it returns at once.
  virtual Keyboard& keyboard() = 0;
  // Blocks until `boundary` (CLOCK_MONOTONIC) without spinning, keeping the window live: events
  // are handled and keys kept for the keyboard meanwhile. Returns early once an end is asked.
  virtual void wait_until(const timespec& boundary) = 0;
};

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY set and not empty).
bool display_named();

// A window for the graphics screen `screen`, titled `title`; nullptr, with the reason in
// `why_not`, when none can be opened (no display, or SDL fell back to a driver that shows
// nothing). The user's end and a window that can no longer show the screen go to `end`.
std::unique_ptr<Window> open_window(std::string_view title, const Screen& screen,
                                    std::string& why_not, EndRequest& end);

// Tones as square waves through SDL audio, played in the background from a queue. The audio
// device opens at the first tone; when none opens, each tone calls `bell` instead (which may do
// nothing), and waits follow `clock` so that the program's timing stays the same. A wait ends
// early once `end` is asked.
std::unique_ptr<Speaker> make_speaker(Clock& clock, std::function<void()> bell,
                                      const EndRequest& end);

}  // namespace sixteen::window
