#include "lost_display.hpp"

#include <X11/Xlib.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <utility>

#include "sdl_setup.hpp"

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

std::atomic<pthread_t> ending_thread{};
std::atomic_flag ending = ATOMIC_FLAG_INIT;

[[noreturn]] void end(const char* why) {
  if (ending.test_and_set()) {
    // A second error while ending: on the thread that is ending it ends at once; on another one
    // (the display's connection is shared) it waits, so that the first still says why.
    if (pthread_equal(ending_thread.load(), pthread_self())) _exit(status_lost);
    for (;;) pause();
  }
  ending_thread = pthread_self();
  QuietErrors::end_all();  // the display may go while the window opens, with standard error aside
  const DisplayLost lost = std::move(watch.lost);
  watch.lost = nullptr;
  if (lost) lost(why);
  _exit(status_lost);
}

int on_io_error(::Display* display) {
  if (!ending.test() && !watch.lost && watch.io_before != nullptr) return watch.io_before(display);
  end("the window's display was lost");
}

int on_error(::Display* display, XErrorEvent* error) {
  if (!ending.test() && !watch.lost && watch.error_before != nullptr)
    return watch.error_before(display, error);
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
