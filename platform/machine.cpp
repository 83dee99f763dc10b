#include "machine.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "platform/headless/unseen.hpp"
#include "platform/host/shown.hpp"
#include "platform/terminal/picture_output.hpp"
#include "platform/window/window.hpp"
#include "services/run.hpp"

namespace sixteen::machine {

namespace {

// A new back end is its folder and one line here.
constexpr OutputEntry outputs[] = {
    {"window", "shown in a window", window::try_window, WhenChosen::must_open},
    {"terminal", "drawn in the terminal", terminal::try_picture, WhenChosen::else_unseen},
    {"headless", "not shown", headless::try_unseen, WhenChosen::plain_console},
};

}  // namespace

std::span<const OutputEntry> graphics_outputs() { return outputs; }

bool choose_backend(const char* value, const OutputEntry*& chosen, std::string& error) {
  chosen = nullptr;
  const std::string_view name = value == nullptr ? "" : value;
  if (name.empty() || name == "auto") return true;
  for (const OutputEntry& entry : outputs)
    if (entry.name == name) {
      chosen = &entry;
      return true;
    }
  error = "SIXTEEN_BACKEND must be auto";
  for (std::size_t i = 0; i < std::size(outputs); ++i)
    error += std::string(i + 1 < std::size(outputs) ? ", " : " or ") + std::string(outputs[i].name);
  return false;
}

bool read_volume(const char* value, int& volume, std::string& error) {
  volume = 100;
  const std::string_view text = value == nullptr ? "" : value;
  if (text.empty()) return true;
  int read = 0;
  bool digits = text.size() <= 3;
  for (const char c : text) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) read = read * 10 + (c - '0');
  }
  if (!digits || read > 100) {
    error = "SIXTEEN_VOLUME must be a whole number from 0 to 100";
    return false;
  }
  volume = read;
  return true;
}

bool read_settings(Settings& settings, std::string& error) {
  return choose_backend(std::getenv("SIXTEEN_BACKEND"), settings.chosen, error) &&
         window::scale_known(std::getenv("SIXTEEN_SCALE"), error) &&
         read_volume(std::getenv("SIXTEEN_VOLUME"), settings.volume, error) &&
         terminal::read_picture_settings(std::getenv("SIXTEEN_PICTURE"),
                                         std::getenv("SIXTEEN_COLOURS"), settings.picture, error);
}

Machine::Machine(std::string_view name, const Settings& settings)
    : name_(name),
      chosen_(settings.chosen),
      console_(terminal::open_console(
          name, chosen_ == nullptr || chosen_->when_chosen != WhenChosen::plain_console,
          settings.picture)),
      speaker_(window::make_speaker(
          *this, [this] { console_->bell(); }, end_, settings.volume)) {}

Machine::~Machine() = default;

Display& Machine::shown(const Screen& screen) {
  if (!screen.mode().graphics() || !output_) return console_->display();
  return output_->display();
}

void Machine::mode_changed(const Screen& screen) {
  if (!screen.mode().graphics()) {
    output_.reset();
    console_->display().mode_changed(screen);
    return;
  }
  console_->display().mode_changed(screen);  // the lines written so far show before the picture
  if (!output_) open_output(screen);
  output_->display().mode_changed(screen);
}

// The outputs are tried in order, or the one chosen and then none that shows anything; one that
// refused once is not tried again. Why they refused is told in one line, but not when a later
// output shows the picture and none of them was asked for.
void Machine::open_output(const Screen& screen) {
  std::vector<const OutputEntry*> candidates;
  if (chosen_ == nullptr) {
    for (const OutputEntry& entry : outputs) candidates.push_back(&entry);
  } else {
    candidates.push_back(chosen_);
    if (chosen_->when_chosen == WhenChosen::else_unseen)
      candidates.push_back(&std::end(outputs)[-1]);
  }
  std::vector<Refusal> refusals;
  for (const OutputEntry* entry : candidates) {
    if (std::find(refused_.begin(), refused_.end(), entry) != refused_.end()) continue;
    auto tell = [&] {
      if (std::all_of(refusals.begin(), refusals.end(), [](const Refusal& r) { return r.quiet; }))
        return;
      std::string said;
      for (std::size_t i = 0; i < refusals.size(); ++i)
        said += (i == 0 ? "" : ", and ") + refusals[i].told;
      const std::string line =
          name_ + ": " + said + "; the picture is " + std::string(entry->description);
      std::fprintf(stderr, "%s\n", host::shown(line).c_str());
    };
    Refusal refusal;
    output_ = entry->open({name_, screen, *console_, end_,
                           [this](const char* why) { display_lost(why); }, tell, console_->lines()},
                          refusal);
    if (output_) return;
    if (entry == chosen_ && entry->when_chosen == WhenChosen::must_open)
      throw ServiceError("set_screen_mode: no " + std::string(entry->name) + ": " + refusal.reason);
    refused_.push_back(entry);
    refusals.push_back(std::move(refusal));
  }
  // Every output that could be tried refused in an earlier mode change, and that was said.
  output_ = std::make_unique<headless::UnseenOutput>(console_->lines());
}

void Machine::display_lost(const char* why) {
  // Nothing of the window is touched again: the console is restored as on any way out (the
  // last line ended, the terminal's settings back), and the process ends without unwinding
  // through Xlib.
  console_.reset();
  std::fprintf(stderr, "%s\n", host::shown(name_ + ": " + why).c_str());
  std::fflush(nullptr);
  _exit(status_display_lost);
}

Key Machine::next_key() {
  Keyboard* keys = output_ ? output_->keyboard() : nullptr;
  return keys != nullptr ? keys->next_key() : console_->keyboard().next_key();
}

void Machine::wait_for_tick_change() {
  if (!output_) return clock_.wait_for_tick_change();
  const timespec boundary = clock_.next_tick_boundary();
  while (!host::SystemClock::reached(boundary) && !end_.requested()) output_->wait_until(boundary);
}

int run(std::string_view name, const std::function<void(Session&)>& routine,
        const PortsWrapper& wrap) {
  Settings settings;
  std::string error;
  if (!read_settings(settings, error)) {
    std::fprintf(stderr, "%s\n", host::shown(std::string(name) + ": " + error).c_str());
    return 2;
  }
  Machine machine(name, settings);
  Session session(wrap ? wrap(machine.ports()) : machine.ports(), machine.start());
  // The end's message may quote a back end's reason, which may quote the environment.
  std::ostringstream said;
  const int status = run_program(routine, session, name, said);
  std::cerr << host::shown_lines(said.str());
  return status;
}

}  // namespace sixteen::machine
