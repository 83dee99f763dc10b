#include "machine.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/host/linking.hpp"
#include "platform/host/shown.hpp"
#include "platform/sound/sound.hpp"
#include "platform/terminal/picture_output.hpp"
#include "platform/terminal/terminal.hpp"
#include "platform/unseen/unseen.hpp"
#include "platform/window/module.hpp"
#include "platform/window/window.hpp"
#include "services/run.hpp"
#include "tools/headless/command.hpp"

namespace sixteen::machine {

namespace {

// A new back end is its folder and a row in one of these tables, where it is to be tried.
constexpr ConsoleEntry console_rows[] = {
    {.name = "terminal",
     .description = "the user's terminal",
     .open = terminal::try_terminal,
     .settings = terminal::check_picture_settings},
    {.name = "lines",
     .description = "plain lines",
     .open = terminal::try_plain_lines,
     .fallback = true},
};

constexpr OutputEntry outputs[] = {
    {.name = "window",
     .description = "shown in a window",
     .open = window::try_loaded_window,
     .settings = window::check_scale,
     .when_chosen = WhenChosen::must_open},
    {.name = "terminal",
     .description = "drawn in the terminal",
     .open = terminal::try_picture,
     .when_chosen = WhenChosen::else_unseen},
    // SIXTEEN_BACKEND=headless: the name users know it by.
    {.name = "headless",
     .description = "not shown",
     .open = unseen::try_unseen,
     .fallback = true,
     .when_chosen = WhenChosen::plain_console},
};

constexpr SpeakerEntry speaker_rows[] = {
    {.name = "audio",
     .description = "played on the sound device",
     .open = window::try_loaded_audio,
     .settings = sound::check_volume},
    {.name = "bell",
     .description = "the console's bell",
     .open = sound::try_bell,
     .settings = sound::check_volume,
     .fallback = true},
};

// Each table ends in its one fallback: a row after it would never be tried.
template <class Entry, std::size_t size>
constexpr bool ends_in_fallback(const Entry (&rows)[size]) {
  for (std::size_t i = 0; i < size; ++i)
    if (rows[i].fallback != (i + 1 == size)) return false;
  return true;
}
static_assert(ends_in_fallback(console_rows) && ends_in_fallback(outputs) &&
              ends_in_fallback(speaker_rows));

template <class Entry>
const Entry& fallback_of(std::span<const Entry> rows) {
  return rows.back();
}

template <class Entry>
bool check_settings(std::span<const Entry> rows, std::string& error) {
  for (const Entry& row : rows)
    if (row.settings != nullptr && !row.settings(error)) return false;
  return true;
}

// The first row that can run; the fallback's result whatever it is.
template <class Entry, class Request>
typename Entry::Opening open_first(std::span<const Entry> rows, Request request) {
  std::vector<Refusal> refused;
  for (const Entry& row : rows) {
    request.refused = refused;
    Refusal refusal;
    auto opened = row.open(request, refusal);
    if (opened || row.fallback) return opened;
    refused.push_back(std::move(refusal));
  }
  return nullptr;
}

// The command line, as the C library gives it to the executable's constructors.
char** command_line = nullptr;
__attribute__((constructor)) void keep_command_line(int, char** argv, char**) {
  command_line = argv;
}

bool exists(const std::string& path) {
  struct stat found {};
  return ::stat(path.c_str(), &found) == 0;
}

// Whether a sound server or device may be there for SDL's audio: any of the places its drivers
// look, or a driver named.
bool audio_may_be_there() {
  for (const char* name :
       {"SDL_AUDIODRIVER", "AUDIODEV", "PULSE_SERVER", "PIPEWIRE_REMOTE", "JACK_DEFAULT_SERVER"})
    if (std::getenv(name) != nullptr) return true;
  std::vector<std::string> places = {"/dev/snd", "/dev/dsp", "/run/pulse/native",
                                     "/var/run/pulse/native"};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    places.push_back(std::string(runtime) + "/pulse/native");
    places.push_back(std::string(runtime) + "/pipewire-0");
  }
  return std::any_of(places.begin(), places.end(), exists);
}

// The one rule of when a statically linked command runs its dynamically linked twin
// (window/module.hpp): whenever a row that needs the shared C library may be tried, the window
// (a display named), the terminal's picture through libchafa (a terminal on standard output) or
// the audio device.
void run_dynamic_twin_if_wanted() {
  if (host::dynamically_linked()) return;
  if (window::window_asked_for() || ::isatty(STDOUT_FILENO) == 1 || audio_may_be_there())
    window::run_dynamic_twin(command_line);
}

}  // namespace

std::span<const ConsoleEntry> consoles() { return console_rows; }
std::span<const OutputEntry> graphics_outputs() { return outputs; }
std::span<const SpeakerEntry> speakers() { return speaker_rows; }

std::unique_ptr<Speaker> open_speaker(const SpeakerRequest& request) {
  return open_first(speakers(), request);
}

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

// In the order the settings were read before they were the rows': SIXTEEN_BACKEND, then
// SIXTEEN_SCALE, SIXTEEN_VOLUME, SIXTEEN_PICTURE and SIXTEEN_COLOURS.
bool read_settings(const OutputEntry*& chosen, std::string& error) {
  return choose_backend(std::getenv("SIXTEEN_BACKEND"), chosen, error) &&
         check_settings(graphics_outputs(), error) && check_settings(speakers(), error) &&
         check_settings(consoles(), error);
}

Machine::Machine(std::string_view name, const OutputEntry* chosen)
    : name_(name),
      chosen_(chosen),
      console_(open_first(
          consoles(),
          ConsoleRequest{.name = name,
                         .plain_lines = chosen != nullptr &&
                                        chosen->when_chosen == WhenChosen::plain_console})) {}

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
      candidates.push_back(&fallback_of(graphics_outputs()));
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
    output_ = entry->open(
        {name_, screen, *console_, end_, [this](const char* why) { display_lost(why); }, tell},
        refusal);
    if (output_) return;
    if (entry == chosen_ && entry->when_chosen == WhenChosen::must_open)
      throw ServiceError("set_screen_mode: no " + std::string(entry->name) + ": " + refusal.reason);
    refused_.push_back(entry);
    refusals.push_back(std::move(refusal));
  }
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

void Machine::queue_tone(double frequency_hz, double seconds) {
  if (!speaker_)
    speaker_ = open_speaker({.clock = *this, .bell = [this] { console_->bell(); }, .end = end_});
  speaker_->queue_tone(frequency_hz, seconds);
}

void Machine::wait_for_tick_change() {
  if (!output_) return clock_.wait_for_tick_change();
  const timespec boundary = clock_.next_tick_boundary();
  while (!host::SystemClock::reached(boundary) && !end_.requested()) output_->wait_until(boundary);
}

int run(std::string_view name, const std::function<void(Session&)>& routine,
        const PortsWrapper& wrap) {
  run_dynamic_twin_if_wanted();  // before anything is read or written
  const OutputEntry* chosen = nullptr;
  std::string error;
  if (!read_settings(chosen, error)) {
    std::fprintf(stderr, "%s\n", host::shown(std::string(name) + ": " + error).c_str());
    return 2;
  }
  Machine machine(name, chosen);
  Session session(wrap ? wrap(machine.ports()) : machine.ports(), machine.start());
  // The end's message may quote a back end's reason, which may quote the environment.
  std::string said;
  const int status = run_program(routine, session, name, said);
  if (!said.empty()) host::write_to(stderr, host::shown_lines(said + '\n'));
  return status;
}

}  // namespace sixteen::machine

namespace sixteen::machine {

namespace {

std::string backend_names() {
  std::string names = "auto";
  for (std::size_t i = 0; i < std::size(outputs); ++i)
    names += std::string(i + 1 < std::size(outputs) ? ", " : " or ") + std::string(outputs[i].name);
  return names;
}

// The run's options as the tool's synopsis has them, each line after `command`.
std::string run_usage(std::string_view command) {
  std::string text;
  std::string_view lines = headless::run_synopsis;
  for (bool first = true; !lines.empty(); first = false) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    text +=
        (first ? "       " + std::string(command) + " " : std::string(command.size() + 8, ' ')) +
        std::string(lines.substr(0, end)) + '\n';
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }
  return text;
}

std::string usage(std::string_view command) {
  return "usage: " + std::string(command) + " [--backend NAME]\n" + run_usage(command) + "       " +
         std::string(command) + " --help | --version\n";
}

}  // namespace

const char* const window_keys_and_settings =
    "In the window, its title says where its keys are:\n"
    "  F11, Alt+Enter    full screen, and back\n"
    "  F12               saves the picture: NAME-YYYY-MM-DD-HHMMSS.png in this directory\n"
    "  F9                starts and stops recording what it shows: NAME-....gif likewise\n"
    "  Ctrl+C            ends the program (status 130), as closing the window does (0)\n"
    "Settings, from the environment:\n"
    "  SIXTEEN_SCALE     the window's scale: whole (default), fill, or 1 to 9\n"
    "  SIXTEEN_VOLUME    the tones' loudness, 0 (silent, no bell) to 100 (default)\n"
    "  SIXTEEN_PICTURE   the picture in the terminal: auto (default), symbols, sixel or kitty\n"
    "  SIXTEEN_COLOURS   the colours of its symbols: auto (default), 16, 256 or true\n";

std::string program_help(std::string_view command, std::string_view name, const About& about) {
  std::string text = "usage: " + std::string(command) + " [--backend NAME]\n";
  if (!about.description.empty())
    text += std::string(name) + ": " + std::string(about.description) + '\n';
  if (!about.keys.empty()) text += "keys: " + std::string(about.keys) + '\n';
  text +=
      "\nIt runs in a window, else drawn in the terminal, else with its picture not shown; its\n"
      "text on the terminal, or as plain lines when standard input or output is not one.\n"
      "  --backend NAME    " +
      backend_names() +
      " (default auto, the first that can run);\n"
      "                    as SIXTEEN_BACKEND=NAME does\n"
      "  -h, --help        this help\n"
      "  --version         the version\n\n" +
      std::string(window_keys_and_settings) +
      "\nWith any of the options below it runs on the headless back end and a virtual clock, as\n"
      "headless(1) runs the listed programs, and writes what they ask for:\n" +
      run_usage(command) + headless::run_described;
  return text;
}

int run_command(const std::vector<std::string>& args, std::string_view command,
                std::string_view name, const std::function<void(Session&)>& routine,
                const About& about) {
  const std::string prefix(command);
  // A program's own executable follows a mistake with its usage, as the tool does; the front
  // command says its mistakes in one line.
  auto mistake = [&](const std::string& message) {
    host::write_to(stderr, host::shown(prefix + ": " + message) + '\n' +
                               (command == name ? usage(command) : ""));
    return 2;
  };
  std::string error;
  std::optional<headless::Options> options =
      headless::parse(args, headless::Reader::program, error);
  if (!options) {
    if (error.starts_with("--backend needs a value")) error += ": " + backend_names();
    return mistake(error);
  }
  if (options->help || options->version) {
    if (host::write_to(stdout, options->help ? program_help(command, name, about)
                                             : prefix + " (sixteen) " SIXTEEN_VERSION "\n"))
      return 0;
    host::write_to(stderr, host::shown(prefix + ": standard output could not be written") + '\n');
    return 2;
  }
  const bool recorded = !options->given.empty() || !options->shots.empty();
  if (options->backend) {
    if (recorded)
      return mistake(
          "--backend does not go with " +
          (options->given.empty() ? std::string("--shot-before") : *options->given.begin()) +
          ", which runs it headless on the virtual clock");
    const OutputEntry* chosen = nullptr;
    if (options->backend->empty() || !choose_backend(options->backend->c_str(), chosen, error))
      return mistake("--backend must be " + backend_names() + ", not '" + *options->backend + "'");
    ::setenv("SIXTEEN_BACKEND", options->backend->c_str(), 1);
  }
  if (!recorded) return run(name, routine);
  return headless::guarded(prefix, [&] {
    if (std::string refused = headless::to_standard_output(&*options); !refused.empty()) {
      host::write_to(stderr, host::shown(prefix + ": " + refused) + '\n');
      return 2;
    }
    return headless::run_recorded(*options, command, name, routine);
  });
}

int run(int argc, char** argv, std::string_view name, const std::function<void(Session&)>& routine,
        const About& about) {
  if (argc <= 1) return run(name, routine);
  return run_command({argv + 1, argv + argc}, name, name, routine, about);
}

}  // namespace sixteen::machine
