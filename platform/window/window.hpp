// The window back end: the graphics screen in an SDL2 window and its keys. A window exists only
// while a graphics mode is shown.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics_output.hpp"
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
  // with); a wait or a display call that learns of it returns at once. Losing its display ends
  // the program through the window's DisplayLost.
  virtual Keyboard& keyboard() = 0;
  // Blocks until `boundary` (CLOCK_MONOTONIC) without spinning, keeping the window live: events
  // are handled and keys kept for the keyboard meanwhile. Returns early once an end is asked.
  virtual void wait_until(const timespec& boundary) = 0;
};

// Whether the environment asks for a window: it names a display (DISPLAY or WAYLAND_DISPLAY)
// or SDL's video driver (SDL_VIDEODRIVER), not empty.
bool window_asked_for();

// Whether `value`, SIXTEEN_SCALE's, is one the window knows (frame_parts.hpp says what each
// means); when not, `error` is the one line to say.
bool scale_known(const char* value, std::string& error);
// The same, of the environment: the settings of the machine's table entry.
bool check_scale(std::string& error);

// Called with a one-line reason when the window's display is lost (the connection broken: the
// window killed, the server gone) or fails with an error. Nothing of the window may be touched
// after that, and Xlib ends the process when its handler returns, so this must not return: it
// restores what the program changed and ends the process. Should it return, the process ends
// with status 1.
using DisplayLost = std::function<void(const char* why)>;

// A window for the graphics screen `screen`, titled `title`; nullptr, with the reason in
// `why_not`, when none can be opened (no display, or a video driver that shows nothing: SDL's
// dummy, evdev and offscreen). The user's end and a window that can no longer show the screen
// go to `end`; while it is open, `lost` is what ends the program when its display goes.
std::unique_ptr<Window> open_window(std::string_view title, const Screen& screen,
                                    std::string& why_not, EndRequest& end, DisplayLost lost);

// The machine's table entry: a window for the request's screen, its keys the window's.
std::unique_ptr<machine::GraphicsOutput> try_window(const machine::OutputRequest& request,
                                                    machine::Refusal& refusal);

}  // namespace sixteen::window
