// What ends the program when the window's X display goes. Xlib's own handlers print a line and
// call exit(), which leaves the terminal the program was started from raw; these hand over to
// the program's way out instead. Kept apart so that Xlib's names meet nothing of ours.
#pragma once

#include "window.hpp"

namespace sixteen::window {

// From here on, a broken connection to the X server and an X protocol error end the program
// through `lost`. Installed before SDL's video starts, so that SDL's own handler of protocol
// errors (which puts the desktop's video mode back) passes them on to ours.
void watch_display(DisplayLost lost);
// The window is closed: the program's end is Xlib's again.
void unwatch_display();

}  // namespace sixteen::window
