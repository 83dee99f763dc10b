// The command line of a recorded run on the virtual clock, one parser for the headless tool and
// for every program's executable, and the run it asks for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/headless/gif_recording.hpp"

namespace sixteen {
class Session;
}

namespace sixteen::headless {

// Who reads the command line: the tool names the program to run; a program's executable is the
// program, and also takes --backend for a run on the machine.
enum class Reader { tool, program };

struct Options {
  std::string program;  // the tool's only
  std::string keys;
  std::uint32_t start_tick = 0;
  std::string trace, screen, text;
  std::multimap<std::uint64_t, std::string> shots;  // one call may be shot into several files
  bool pictures_4_3 = false;  // --screen-shape=4:3: the pictures as the recordings show a screen
  // Asked for: answered, and nothing is run.
  bool help = false, version = false;
  RecordingOptions recording;
  std::uint64_t record_from = 0, record_until = 0;  // call numbers; 0 for the run's start, end
  bool to_standard_output = false;                  // an output was named "-"
  std::optional<std::string> backend;               // a program's only
  std::set<std::string> given;                      // the options named, --backend aside
};

// The synopsis of the options after PROGRAM, as the tool's usage shows them, and what they do.
extern const char* const run_synopsis;
extern const char* const run_described;

// The words an argument takes after it when it names one of the run's options (0 with "=" or for
// one that takes no value; --help and --version are not among them); -1 when it names none.
int words_taken(std::string_view arg);

// The command line after the command's own name; empty with the error of the first mistake.
std::optional<Options> parse(const std::vector<std::string>& args, Reader reader,
                             std::string& error);

// Points the outputs named "-" at standard output; a message when one cannot go there.
std::string to_standard_output(Options* options);

// Runs `routine` on the headless back end and writes the outputs asked for. `command` starts
// the messages about the command line and the files, `name` the program's own. Returns the
// program's status, or 2 when the keys are wrong or an output could not be written. Where it
// writes a file, the signals that end a process remove the files being written.
int run_recorded(const Options& options, std::string_view command, std::string_view name,
                 const std::function<void(Session&)>& routine);

// Runs `body`: its status, or 2 after one line when it runs out of memory or fails otherwise.
int guarded(std::string_view command, const std::function<int()>& body);

}  // namespace sixteen::headless
