#include "machine.hpp"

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
      speaker_(window::make_speaker(*this, [this] { console_->bell(); })),
      unseen_(std::make_unique<headless::NullDisplay>()) {}

Machine::~Machine() = default;

Display& Machine::shown(const Screen& screen) {
  if (!screen.mode().graphics()) return console_->display();
  return window_ ? window_->display() : *unseen_;
}

void Machine::mode_changed(const Screen& screen) {
  if (!screen.mode().graphics()) {
    window_.reset();
    console_->display().mode_changed(screen);
    return;
  }
  console_->display().mode_changed(screen);  // the lines written so far show before the picture
  const bool may_open = backend_ == Backend::automatic || backend_ == Backend::window;
  if (!window_ && may_open && !window_failed_) {
    std::string why_not;
    window_ = window::open_window(name_, screen, why_not);
    if (!window_) {
      window_failed_ = true;
      if (backend_ == Backend::window) throw ServiceError("set_screen_mode: no window: " + why_not);
      std::fprintf(stderr, "%s: no window could be opened (%s); the picture is not shown\n",
                   name_.c_str(), why_not.c_str());
    }
  }
  shown(screen).mode_changed(screen);
}

Key Machine::next_key() {
  return window_ ? window_->keyboard().next_key() : console_->keyboard().next_key();
}

void Machine::wait_for_tick_change() {
  if (!window_) return clock_.wait_for_tick_change();
  const timespec boundary = clock_.next_tick_boundary();
  while (!host::SystemClock::reached(boundary)) window_->wait_until(boundary);
}

}  // namespace sixteen::machine
