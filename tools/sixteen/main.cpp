// sixteen: the one command that names the programs and runs one of them on the machine's back
// ends, through the same start-up as each program's own executable.
//
//   sixteen PROGRAM [--backend NAME]     sixteen PROGRAM --help
//   sixteen PROGRAM [the headless tool's options]   (run on the virtual clock, recorded)
//   sixteen --list | --help | --version
//
// Exit status: the program's own; 0 for what was asked for (--help, --list, --version); 2 for a
// wrong command line or an output that could not be written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/shown.hpp"
#include "platform/machine.hpp"
#include "programs/programs.hpp"
#include "tools/headless/command.hpp"

namespace {

using namespace sixteen;

constexpr std::string_view usage =
    "usage: sixteen PROGRAM [--backend NAME]\n"
    "       sixteen PROGRAM --help\n"
    "       sixteen --list | --help | --version\n";

// The separator depends on what is left: outputs a, b and c give "auto, a, b or c", a single one
// "auto or a".
std::string backend_names() {
  std::string names = "auto";
  const auto outputs = machine::graphics_outputs();
  for (std::size_t i = 0; i < outputs.size(); ++i)
    names += std::string(i + 1 < outputs.size() ? ", " : " or ") + std::string(outputs[i].name);
  return names;
}

// Each name brings its own space in front, so the list can follow a colon directly.
std::string program_names() {
  std::string names;
  for (const programs::Entry& entry : programs::all()) names.append(" ").append(entry.name);
  return names;
}

// Fills the name to 10 columns; one of 10 characters or more still gets a single space, so it
// never runs into the description.
std::string padded(std::string_view name) {
  return std::string(name) + std::string(name.size() < 10 ? 10 - name.size() : 1, ' ');
}

std::string general_help() {
  std::string out(usage);
  out += "\nRuns one of the " + std::to_string(programs::all().size()) +
         " programs of the 16-colour screen: its graphics in a\n"
         "window, else drawn in the terminal, else not shown; its text on the terminal, or as\n"
         "plain lines when standard input or output is not one. Every program ends by asking\n"
         "for one line; Enter ends it.\n\nThe programs, and the keys each reads:\n";
  // The keys are indented by 12: two columns of margin and the ten of a padded name, which puts
  // them under the description.
  for (const programs::Entry& entry : programs::all())
    out.append("  ")
        .append(padded(entry.name))
        .append(entry.description)
        .append("\n            keys: ")
        .append(entry.keys)
        .append("\n");
  out +=
      "\nOptions:\n"
      "  --backend NAME  where the pictures go: " +
      backend_names() +
      "\n                  (as SIXTEEN_BACKEND does; auto tries them in that order)\n"
      "  --list          the programs, one a line, with what each does\n"
      "  -h, --help      this help; after PROGRAM, that program's\n"
      "  --version       the version\n\n" +
      machine::window_keys_and_settings + "\nSee sixteen(1) and headless(1).\n";
  return out;
}

std::string program_help(const programs::Entry& entry) {
  return machine::program_help("sixteen " + std::string(entry.name), entry.name,
                               {entry.description, entry.keys});
}

// An argument that is an option, of the command or of a recorded run: never taken for a value.
bool is_option(std::string_view arg) {
  // A long option counts with a value attached too: "--backend=x" is one, "--backends" is not.
  // "-h" has no such form.
  for (std::string_view own : {"--help", "-h", "--list", "--version", "--backend"})
    if (arg == own || (own.starts_with("--") && arg.starts_with(std::string(own) + "=")))
      return true;
  // Zero counts as well: it is an option that takes no words after it.
  return headless::words_taken(arg) >= 0;
}

// What was asked for, on standard output; a failed write is the one error of an answer.
int answer(const std::string& text) {
  if (host::write_to(stdout, text)) return 0;
  host::write_to(stderr, "sixteen: standard output could not be written\n");
  return 2;
}

// Returns the exit status, so that a caller can report and leave in one statement. The message may
// quote words of the command line, hence host::shown.
int mistake(const std::string& message) {
  host::write_to(stderr, "sixteen: " + host::shown(message) + '\n');
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Views into argv, which lasts as long as main; program and backend below are views of the same
  // text.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    host::write_to(stderr, usage);
    return 2;
  }
  std::string_view program, backend;
  std::vector<std::string> forwarded;  // the recorded run's options, read by machine::run
  // Only noted in the loop and answered after it, so a mistake anywhere on the line comes before
  // help: "--help --nosuch" is an error. backend_given is kept apart from backend because a value
  // can be given and be empty.
  bool help = false, list = false, version = false, backend_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--list") {
      list = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--backend" || arg.starts_with("--backend=")) {
      if (backend_given) return mistake("--backend is given twice; give it once");
      backend_given = true;
      if (arg != "--backend") {
        // "--backend=" leaves an empty value here, which is refused further down with the list of
        // names.
        backend = arg.substr(std::string_view("--backend=").size());
      } else if (i + 1 < args.size()) {
        backend = args[++i];
      } else {
        return mistake("--backend needs a value: " + backend_names());
      }
    } else if (const int words = headless::words_taken(arg); words >= 0) {
      forwarded.emplace_back(arg);
      // Takes up to `words` values, but stops at the end of the line or at another option. With a
      // count of 2, "--shot-before 3 a.png" forwards three words; in "--trace --list" the second
      // word stays this command's own. An option left short of values is forwarded as it is.
      for (int w = 0; w < words && i + 1 < args.size() && !is_option(args[i + 1]); ++w)
        forwarded.emplace_back(args[++i]);
    } else if (arg.size() > 1 && arg.starts_with('-')) {
      // Reached only by words that neither this command nor a recorded run knows. A lone "-" is
      // too short for this branch and is taken as a program name.
      return mistake("unknown option " + std::string(arg) + " (see sixteen --help)");
    } else if (program.empty()) {
      program = arg;
    } else {
      return mistake("one program at a time, not " + std::string(program) + " and " +
                     std::string(arg));
    }
  }

  const programs::Entry* entry = nullptr;
  // Looked up before any answer is given, so an unknown name is an error even with --help.
  if (!program.empty()) {
    entry = programs::find(program);
    if (entry == nullptr)
      return mistake("no program " + std::string(program) +
                     "; the programs are:" + program_names());
  }
  // Help comes first: with --list or --version beside it, those are ignored.
  if (help) return answer(entry != nullptr ? program_help(*entry) : general_help());
  if (list || version) {
    if (entry != nullptr)
      return mistake(std::string(list ? "--list" : "--version") + " takes no program");
    // With both --version and --list, the version alone is printed.
    if (version) return answer("sixteen " SIXTEEN_VERSION "\n");
    std::string lines;
    for (const programs::Entry& e : programs::all())
      lines += padded(e.name) + std::string(e.description) + '\n';
    return answer(lines);
  }
  // Options alone lead here, such as --backend with a value and no program.
  if (entry == nullptr) return mistake("no program named; --list names them");

  // The choice is checked here, so that a wrong name stops the command before the program starts,
  // then put in the environment, replacing a value already there. The copy in `value` gives the C
  // calls a terminated string, which a view does not promise.
  if (backend_given) {
    const std::string value(backend);
    const machine::OutputEntry* chosen = nullptr;
    std::string error;
    // Only the verdict is used: `chosen` and `error` are there because the call fills them in, and
    // the message lists the names instead.
    if (value.empty() || !machine::choose_backend(value.c_str(), chosen, error))
      return mistake("--backend must be " + backend_names() + ", not '" + value + "'");
    ::setenv("SIXTEEN_BACKEND", value.c_str(), 1);
  }
  if (forwarded.empty()) return machine::run(entry->name, entry->routine);
  // Added as one word in the "=" form, whichever way it was typed, so the recorded run's options
  // carry the backend too.
  if (backend_given) forwarded.push_back("--backend=" + std::string(backend));
  return machine::run_command(forwarded, "sixteen", entry->name, entry->routine,
                              {entry->description, entry->keys});
}
