#include "machine.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/headless/headless.hpp"

namespace sixteen::machine {

bool parse_backend(const char* value, Backend& backend) {
  if (value == nullptr || *value == '\0' || std::strcmp(value, "auto") == 0)
    backend = Backend::automatic;
  else if (std::strcmp(value, "window") == 0)
    backend = Backend::window;
  else if (std::strcmp(value, "terminal") == 0)
    backend = Backend::terminal;
  else if (std::strcmp(value, "headless") == 0)
    backend = Backend::headless;
  else
    return false;
  return true;
}

Machine::Machine(std::string_view name, Backend backend)
    : name_(name),
      backend_(backend),
      console_(terminal::open_console(name, backend != Backend::headless)),
      speaker_(window::make_speaker(*this, [this] { console_->bell(); }, end_)),
      unseen_(std::make_unique<headless::NullDisplay>()) {}

Machine::~Machine() = default;

Display& Machine::shown(const Screen& screen) {
  if (!screen.mode().graphics()) return console_->display();
  if (window_) return window_->display();
  if (picture_ != nullptr) return *picture_;
  return *unseen_;
}

void Machine::mode_changed(const Screen& screen) {
  if (!screen.mode().graphics()) {
    window_.reset();
    if (picture_ != nullptr) console_->close_picture();
    picture_ = nullptr;
    console_->display().mode_changed(screen);
    return;
  }
  console_->display().mode_changed(screen);  // the lines written so far show before the picture
  std::string why_no_window;
  if (!window_ && !window_failed_ && picture_ == nullptr &&
      (backend_ == Backend::automatic || backend_ == Backend::window)) {
    window_ = window::open_window(name_, screen, why_no_window, end_,
                                  [this](const char* why) { display_lost(why); });
    if (!window_) {
      window_failed_ = true;
      if (backend_ == Backend::window)
        throw ServiceError("set_screen_mode: no window: " + why_no_window);
    }
  }
  if (!window_ && picture_ == nullptr && !picture_failed_ &&
      (backend_ == Backend::automatic || backend_ == Backend::terminal)) {
    std::string why_no_picture;
    picture_ = console_->picture(why_no_picture);
    // No display at all is the usual case over SSH and needs no word when the terminal shows
    // the picture; a window asked for and not had does. The notice must stand on the main
    // screen once the program ends, but the picture's start has switched to the alternate
    // screen already: it is left for the notice and started again, before anything is drawn.
    if (picture_ != nullptr && !why_no_window.empty() && window::window_asked_for()) {
      console_->close_picture();
      std::fprintf(stderr,
                   "%s: no window could be opened (%s); the picture is drawn in the terminal\n",
                   name_.c_str(), why_no_window.c_str());
      picture_ = console_->picture(why_no_picture);
      why_no_window.clear();  // said
    }
    picture_failed_ = picture_ == nullptr;
    if (picture_failed_ && !why_no_window.empty())
      std::fprintf(stderr, "%s: no window could be opened (%s), and %s; the picture is not shown\n",
                   name_.c_str(), why_no_window.c_str(), why_no_picture.c_str());
    else if (picture_failed_)
      std::fprintf(stderr, "%s: %s; the picture is not shown\n", name_.c_str(),
                   why_no_picture.c_str());
  }
  shown(screen).mode_changed(screen);
}

void Machine::display_lost(const char* why) {
  // Nothing of the window is touched again: the console is restored as on any way out (the
  // last line ended, the terminal's settings back), and the process ends without unwinding
  // through Xlib.
  console_.reset();
  std::fprintf(stderr, "%s: %s\n", name_.c_str(), why);
  std::fflush(nullptr);
  _exit(status_display_lost);
}

Key Machine::next_key() {
  return window_ ? window_->keyboard().next_key() : console_->keyboard().next_key();
}

void Machine::wait_for_tick_change() {
  if (!window_ && picture_ == nullptr) return clock_.wait_for_tick_change();
  const timespec boundary = clock_.next_tick_boundary();
  while (!host::SystemClock::reached(boundary) && !end_.requested()) {
    if (window_)
      window_->wait_until(boundary);
    else
      picture_->wait_until(boundary);
  }
}

}  // namespace sixteen::machine
