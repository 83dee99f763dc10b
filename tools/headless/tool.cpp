// headless: runs one program on the headless back end and records what it did.
//
//   headless PROGRAM [--keys KEYS] [--start-tick N] [--trace FILE] [--screen FILE.png]
//                    [--shot-before K FILE.png]... [--text FILE]
//                    [--record FILE.gif [--record-pace N] [--record-pixels]] [--sound FILE.wav]
//                    [--record-from K] [--record-until K]
//   headless --help | --version
//
// Exit status: the program's own; 2 when the command line is wrong, a file cannot be written or
// memory runs out.
#include "tool.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/host/shown.hpp"
#include "programs/programs.hpp"
#include "tools/headless/command.hpp"

namespace {

using namespace sixteen;

// The synopsis, the programs of the registry, then what the options do.
std::string usage() {
  std::string text = "usage: headless PROGRAM ";
  std::string_view lines = headless::run_synopsis;
  for (bool first = true; !lines.empty(); first = false) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    text += (first ? "" : std::string(24, ' ')) + std::string(lines.substr(0, end)) + '\n';
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }
  text += "       headless --help | --version\n";
  std::string line = "PROGRAM:";
  for (const programs::Entry& entry : programs::all()) {
    if (line.size() + 1 + entry.name.size() > 94) {
      text += line + '\n';
      line = "        ";
    }
    line.append(" ").append(entry.name);
  }
  return text + line + '\n' + headless::run_described;
}

void report(const std::string& message) {
  host::write_to(stderr, "headless: " + host::shown(message) + '\n');
}

int run(int argc, char** argv) {
  std::string error;
  std::optional<headless::Options> options =
      headless::parse({argv + 1, argv + argc}, headless::Reader::tool, error);
  if (!options) {
    report(error);
    host::write_to(stderr, usage());
    return 2;
  }
  if (options->help || options->version) {
    return host::write_to(stdout,
                          options->help ? usage() : "headless (sixteen) " SIXTEEN_VERSION "\n")
               ? 0
               : (report("standard output could not be written"), 2);
  }
  if (std::string refused = headless::to_standard_output(&*options); !refused.empty()) {
    report(refused);
    return 2;
  }
  const programs::Entry* entry = programs::find(options->program);
  if (entry == nullptr) {
    std::string message = "there is no program named " + options->program + "; the programs are:";
    for (const programs::Entry& e : programs::all()) message.append(" ").append(e.name);
    report(message);
    return 2;
  }
  return headless::run_recorded(*options, "headless", entry->name, entry->routine);
}

}  // namespace

namespace sixteen {

int headless_tool(int argc, char** argv) {
  return headless::guarded("headless", [&] { return run(argc, argv); });
}

}  // namespace sixteen
