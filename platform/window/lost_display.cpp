#include "lost_display.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace sixteen::window {

namespace {

// Xlib's handlers are process-wide and carry nothing of ours, so what they hand over to is too.
struct Watch {
  DisplayLost lost;
  XIOErrorHandler io_before = nullptr;
  XErrorHandler error_before = nullptr;
  bool installed = false;
};
Watch watch;

constexpr int status_lost = 1;

[[noreturn]] void end(const char* why) {
  const DisplayLost lost = std::move(watch.lost);
  watch.lost = nullptr;  // a second error while ending ends at once
  if (lost) lost(why);
  _exit(status_lost);
}

int on_io_error(::Display* display) {
  if (!watch.lost && watch.io_before != nullptr) return watch.io_before(display);
  end("the window's display was lost");
}

int on_error(::Display* display, XErrorEvent* error) {
  if (!watch.lost && watch.error_before != nullptr) return watch.error_before(display, error);
  char text[128] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  const std::string why = std::string("the window's display failed (") + text + ")";
  end(why.c_str());
}

}  // namespace

void watch_display(DisplayLost lost) {
  watch.lost = std::move(lost);
  if (watch.installed) return;
  watch.installed = true;
  watch.io_before = XSetIOErrorHandler(on_io_error);
  watch.error_before = XSetErrorHandler(on_error);
}

void unwatch_display() { watch.lost = nullptr; }

}  // namespace sixteen::window
