// The command line of a recorded run and the run itself, for the headless tool and for every
// program's executable (through machine::run).
#include "tools/headless/command.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/gif.hpp"
#include "platform/files/output_file.hpp"
#include "platform/files/png.hpp"
#include "platform/host/shown.hpp"
#include "platform/memory/memory.hpp"
#include "services/console/cp866.hpp"
#include "services/run.hpp"
#include "services/session.hpp"
#include "tools/headless/gif_recording.hpp"

namespace sixteen::headless {

const char* const run_synopsis =
    "[--keys KEYS] [--start-tick N] [--trace FILE] [--screen FILE.png]\n"
    "[--shot-before K FILE.png]... [--screen-shape 4:3|pixels] [--text FILE]\n"
    "[--record FILE.gif [--record-pace N] [--record-pixels]]\n"
    "[--sound FILE.wav] [--record-from K] [--record-until K]\n";

const char* const run_described =
    "Each option is given once, but --shot-before as often as wanted. --option=value is the same\n"
    "as --option value (--shot-before=K FILE); a value that starts with -- and names an option is\n"
    "taken for a missing value, unless written with = (--keys=--trace types those keys).\n"
    "KEYS: characters, {enter} {esc} {backspace} {left} in any case, {{ for a {.\n"
    "A FILE of - is standard output (a picture or a sound only when that is not a terminal).\n"
    "A regular file (or the one a symbolic link leads to) is replaced whole at the end of the\n"
    "run, keeping its mode, or left as it was if it cannot be written whole; a device, a pipe\n"
    "or a descriptor such as /dev/stdout is written in place as the run goes.\n"
    "--screen-shape 4:3 saves the pictures of --screen and --shot-before at 640x480 as --record\n"
    "shows a screen; pixels (the default) keeps the mode's own.\n"
    "--record writes the run as an animated GIF on the virtual clock: a frame is the screen as\n"
    "it is when the program lets time pass, held until it next changes; the last one is held\n"
    "2 seconds more. Frames are shown as a 4:3 screen shows them, 640x480 (mode 7's columns\n"
    "doubled, rows repeated nearest-neighbour to 480), or in the mode's own pixels with\n"
    "--record-pixels. --record-pace N counts every N drawing calls as one tick of the\n"
    "recording's time, so that drawing without pauses can be watched; the program's clock\n"
    "and the sound do not see it. --sound writes the speaker's tones at their virtual times\n"
    "as a WAV file (48 kHz, 16-bit, mono) as long as the run, at most 12 hours. --record-from K\n"
    "and --record-until K cut both, from the screen before call K (as --shot-before counts\n"
    "calls) to the screen before call K.\n";

namespace {

void report(std::string_view command, const std::string& message) {
  host::write_to(stderr, host::shown(std::string(command) + ": " + message) + '\n');
}

template <class Number>
bool parse_number(const std::string& text, Number& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Where the regular file an output replaces has its directory entry: its directory's device
// and inode, and its name. Devices, pipes and descriptors are written in place and can take
// several outputs.
struct OutputEntry {
  bool known = false, special = false, standard_output = false;
  dev_t device = 0;
  ino_t directory = 0;
  std::string name;
};

OutputEntry entry_of(const std::string& path) {
  OutputEntry entry;
  if (path == "-") {
    entry.standard_output = true;
    return entry;
  }
  const std::string file = headless::replaced_file(path);
  if (file.empty()) {
    entry.special = true;
    return entry;
  }
  const std::size_t slash = file.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  entry.name = slash == std::string::npos ? file : file.substr(slash + 1);
  struct stat status {};
  if (::stat(directory.c_str(), &status) == 0) {
    entry.known = true;
    entry.device = status.st_dev;
    entry.directory = status.st_ino;
  }
  return entry;
}

// Of two outputs into one regular file, even through a link, the later would silently replace
// the earlier; an output named as another's with ".part" added is taken for the same mistake.
// An error names both options; empty when every output has its own.
std::string clashing_outputs(const Options& options) {
  std::vector<std::pair<std::string, std::string>> outputs;  // the option, its file
  if (!options.trace.empty()) outputs.emplace_back("--trace", options.trace);
  if (!options.screen.empty()) outputs.emplace_back("--screen", options.screen);
  if (!options.text.empty()) outputs.emplace_back("--text", options.text);
  if (!options.recording.gif.empty()) outputs.emplace_back("--record", options.recording.gif);
  if (!options.recording.wav.empty()) outputs.emplace_back("--sound", options.recording.wav);
  for (const auto& [number, path] : options.shots)
    outputs.emplace_back("--shot-before " + std::to_string(number), path);
  std::vector<OutputEntry> entries;
  entries.reserve(outputs.size());
  for (const auto& output : outputs) entries.push_back(entry_of(output.second));
  auto same = [](const OutputEntry& a, const std::string& a_path, const OutputEntry& b,
                 const std::string& b_path, const char* suffix) {
    if (!a.known || !b.known) return a_path == b_path + suffix;
    return a.device == b.device && a.directory == b.directory && a.name == b.name + suffix;
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      const OutputEntry &a = entries[i], &b = entries[j];
      const std::string &a_path = outputs[i].second, &b_path = outputs[j].second;
      if (a.standard_output != b.standard_output) continue;
      if (!a.standard_output && (a.special || b.special)) continue;
      if (a.standard_output || same(a, a_path, b, b_path, "") ||
          same(a, a_path, b, b_path, headless::partial_suffix) ||
          same(b, b_path, a, a_path, headless::partial_suffix))
        return outputs[i].first + " " + a_path + " and " + outputs[j].first + " " + b_path +
               " would overwrite each other; give each output a file of its own";
    }
  }
  return {};
}

// The options that take a value, and those that take none.
constexpr std::string_view valued_options[] = {"--keys",        "--start-tick",   "--trace",
                                               "--screen",      "--text",         "--shot-before",
                                               "--record",      "--sound",        "--record-pace",
                                               "--record-from", "--record-until", "--screen-shape"};
constexpr std::string_view plain_options[] = {"--record-pixels", "--help", "--version"};

template <class Names>
bool listed(const Names& names, std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// An argument that reads as one of the options, with or without "=value".
bool names_option(std::string_view arg, Reader reader) {
  if (!arg.starts_with("--")) return false;
  const std::string_view name = arg.substr(0, arg.find('='));
  return listed(valued_options, name) || listed(plain_options, name) ||
         (reader == Reader::program && name == "--backend");
}

// Where an output of "-" is opened: standard output as one of the process's own descriptors.
constexpr const char* standard_output = "/dev/stdout";

}  // namespace

int words_taken(std::string_view arg) {
  if (!arg.starts_with("--")) return -1;
  const std::size_t equals = arg.find('=');
  const std::string_view name = arg.substr(0, equals);
  if (name == "--help" || name == "--version") return -1;
  if (listed(plain_options, name) || (listed(valued_options, name) && equals != arg.npos))
    return name == "--shot-before" ? 1 : 0;
  if (listed(valued_options, name)) return name == "--shot-before" ? 2 : 1;
  return -1;
}

std::optional<Options> parse(const std::vector<std::string>& args, Reader reader,
                             std::string& error) {
  Options options;
  std::set<std::string>& given = options.given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // "--option=value" stands for "--option value"; the value may start with "--".
    const std::size_t equals = word.starts_with("--") ? word.find('=') : std::string::npos;
    const std::string arg = word.substr(0, equals);
    const std::optional<std::string> attached =
        equals == std::string::npos ? std::nullopt : std::optional(word.substr(equals + 1));
    const bool plain = listed(plain_options, arg);
    auto names_option = [reader](std::string_view next) {
      return headless::names_option(next, reader);
    };
    if (attached && plain) return error = arg + " takes no value", std::nullopt;
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      (arg == "--version" ? options.version : options.help) = true;
      return options;
    }
    if (reader == Reader::program && arg == "--backend") {
      if (options.backend) return error = "--backend is given twice; give it once", std::nullopt;
      if (attached) {
        options.backend = *attached;
      } else if (i + 1 < args.size() && !names_option(args[i + 1])) {
        options.backend = args[++i];
      } else {
        return error = "--backend needs a value", std::nullopt;
      }
      continue;
    }
    if (arg.starts_with("--") && arg != "--shot-before" && !given.insert(arg).second)
      return error = arg + " is given twice; give each option once", std::nullopt;
    // A missing value is an error, not the next option taken for it.
    auto value = [&](std::string& out) {
      if (attached) {
        out = *attached;
        return true;
      }
      if (i + 1 >= args.size() || names_option(args[i + 1]))
        return error = arg + " needs a value", false;
      out = args[++i];
      return true;
    };
    auto file = [&](std::string& out) {
      if (!value(out)) return false;
      if (out.empty()) return error = arg + " needs a file name, not an empty one", false;
      return true;
    };
    std::string v;
    if (arg == "--keys") {
      if (!value(options.keys)) return {};
    } else if (arg == "--start-tick") {
      if (!value(v)) return {};
      if (!parse_number(v, options.start_tick) || options.start_tick >= ticks_per_day)
        return error = "--start-tick: " + v + " is not a tick count from 0 to " +
                       std::to_string(ticks_per_day - 1),
               std::nullopt;
    } else if (arg == "--trace") {
      if (!file(options.trace)) return {};
    } else if (arg == "--screen") {
      if (!file(options.screen)) return {};
    } else if (arg == "--screen-shape") {
      if (!value(v)) return {};
      if (v != "4:3" && v != "pixels")
        return error = "--screen-shape: " + v + " is not 4:3 or pixels", std::nullopt;
      options.pictures_4_3 = v == "4:3";
    } else if (arg == "--text") {
      if (!file(options.text)) return {};
    } else if (arg == "--record") {
      if (!file(options.recording.gif)) return {};
    } else if (arg == "--sound") {
      if (!file(options.recording.wav)) return {};
    } else if (arg == "--record-pixels") {
      options.recording.pixels = true;
    } else if (arg == "--record-pace" || arg == "--record-from" || arg == "--record-until") {
      std::uint64_t& number = arg == "--record-pace"   ? options.recording.pace
                              : arg == "--record-from" ? options.record_from
                                                       : options.record_until;
      if (!value(v)) return {};
      if (!parse_number(v, number) || number == 0)
        return error = arg + ": " + v + " is not a number from 1", std::nullopt;
    } else if (arg == "--shot-before") {
      std::uint64_t k = 0;
      if (!value(v)) return {};
      if (!parse_number(v, k) || k == 0)
        return error = "--shot-before: " + v + " is not a call number from 1", std::nullopt;
      if (i + 1 >= args.size() || names_option(args[i + 1]))
        return error = "--shot-before needs a call number and a file", std::nullopt;
      if (args[i + 1].empty())
        return error = "--shot-before " + v + " needs a file name, not an empty one", std::nullopt;
      options.shots.emplace(k, args[++i]);
    } else if (arg.starts_with("--")) {
      return error = "unknown option " + word, std::nullopt;
    } else if (reader == Reader::program) {
      return error = "unexpected argument " + word + "; only options are taken", std::nullopt;
    } else if (options.program.empty()) {
      options.program = arg;
    } else {
      return error = "only one program can be run, not " + options.program + " and " + arg,
             std::nullopt;
    }
  }
  if (reader == Reader::tool && options.program.empty())
    return error = "no program named", std::nullopt;
  if (options.recording.gif.empty()) {
    for (const char* needs : {"--record-pace", "--record-pixels"})
      if (given.contains(needs))
        return error = std::string(needs) + " needs --record", std::nullopt;
    if (options.recording.wav.empty())
      for (const char* needs : {"--record-from", "--record-until"})
        if (given.contains(needs))
          return error = std::string(needs) + " needs --record or --sound", std::nullopt;
  }
  if (given.contains("--screen-shape") && options.screen.empty() && options.shots.empty())
    return error = "--screen-shape needs --screen or --shot-before", std::nullopt;
  if (options.record_until != 0 && options.record_until <= options.record_from)
    return error = "--record-until " + std::to_string(options.record_until) +
                   " must come after --record-from " + std::to_string(options.record_from),
           std::nullopt;
  if (std::string clash = clashing_outputs(options); !clash.empty())
    return error = clash, std::nullopt;
  return options;
}

std::string to_standard_output(Options* options) {
  // A picture or a sound would fill a terminal with bytes that act on it.
  std::vector<std::pair<std::string, std::string*>> named;
  for (auto& [option, path] : std::initializer_list<std::pair<const char*, std::string*>>{
           {"--trace", &options->trace},
           {"--text", &options->text},
           {"--screen", &options->screen},
           {"--record", &options->recording.gif},
           {"--sound", &options->recording.wav}})
    if (*path == "-") named.emplace_back(option, path);
  for (auto& [number, path] : options->shots)
    if (path == "-") named.emplace_back("--shot-before " + std::to_string(number), &path);
  for (auto& [option, path] : named) {
    const bool binary = option != "--trace" && option != "--text";
    if (binary && ::isatty(STDOUT_FILENO) == 1)
      return option + " -: standard output is a terminal; redirect it or name a file";
    *path = standard_output;
    options->to_standard_output = true;
  }
  return {};
}

namespace {

// Records the run: the trace as it goes, shots before chosen calls, the last screen and text.
class Recorder : public CallObserver {
 public:
  Recorder(const Options& options, std::string_view command, RunRecording* recording)
      : options_(options), command_(command), recording_(recording) {
    if (!options.trace.empty()) {
      const std::string error = trace_.open(options.trace);
      if (error.empty()) {
        tracing_ = true;
      } else {
        fail(error);
      }
    }
  }

  void call_begins(std::uint64_t number, const Session& session) override {
    calls_ = number;
    if (recording_ != nullptr) {
      if (number == std::max<std::uint64_t>(options_.record_from, 1))
        recording_->start(session.screen());
      if (number == options_.record_until) recording_->stop(session.screen());
    }
    const auto [first, last] = options_.shots.equal_range(number);
    for (auto shot = first; shot != last; ++shot) save_png(shot->second, session.screen());
  }
  // Called from a destructor, where an exception would end the process: a line that finds no
  // memory is remembered, and the run fails as out of memory when it ends.
  void call_ended(const CallRecord& record) noexcept override {
    if (!tracing_ || out_of_memory_) return;
    try {
      const std::string line = trace_line(record) + '\n';
      if (std::fwrite(line.data(), 1, line.size(), trace_.stream()) != line.size())
        trace_.write_failed(errno);
    } catch (const std::bad_alloc&) {
      out_of_memory_ = true;
    }
  }
  void program_ending(const Session& session) override {
    if (recording_ != nullptr) recording_->stop(session.screen());
    if (!options_.screen.empty()) save_png(options_.screen, session.screen());
    if (!options_.text.empty()) save_text(session.screen());
  }

  // Finishes the files; false when any of them could not be written completely.
  bool finish() {
    if (out_of_memory_) throw std::bad_alloc();
    for (const auto& [number, path] : options_.shots)
      if (number > calls_)
        fail("--shot-before " + std::to_string(number) + ": the program made only " +
             std::to_string(calls_) + " service calls");
    for (const auto& [option, number] : {std::pair{"--record-from", options_.record_from},
                                         std::pair{"--record-until", options_.record_until}})
      if (number > calls_)
        fail(std::string(option) + " " + std::to_string(number) + ": the program made only " +
             std::to_string(calls_) + " service calls");
    // Each output stands alone: one that failed is reported and left out, the others kept.
    if (tracing_)
      if (std::string error = trace_.finish(); !error.empty()) fail(error);
    if (recording_ != nullptr && recording_->stopped()) {
      flush_trace();
      for (const std::string& error : recording_->write(
               [this](const std::string& warning) { report(command_, named(warning)); }))
        fail(error);
    }
    return ok_;
  }

  // Only a trace writes the calls' arguments.
  bool wants_arguments() const override { return tracing_; }

 private:
  // An output named "-" is named as what it is, not as the path it was opened by.
  std::string named(const std::string& message) const {
    const std::string opened = std::string(standard_output) + ": ";
    if (options_.to_standard_output && message.starts_with(opened))
      return "standard output: " + message.substr(opened.size());
    return message;
  }
  void fail(const std::string& message) {
    report(command_, named(message));
    ok_ = false;
  }
  // The trace so far goes first, for outputs that share one descriptor or pipe with it.
  void flush_trace() {
    if (tracing_ && std::fflush(trace_.stream()) != 0) trace_.write_failed(errno);
  }
  void save_png(const std::string& path, const Screen& screen) {
    flush_trace();
    const ModeInfo& mode = screen.mode();
    const std::string error =
        options_.pictures_4_3
            ? headless::write_png(path, gif::shown_width, gif::shown_height,
                                  gif::shown_4_3(screen.image(), mode.width, mode.height))
            : headless::write_png(path, mode.width, mode.height, screen.image());
    if (!error.empty()) fail(error);
  }
  void save_text(const Screen& screen) {
    flush_trace();
    std::string text;
    for (int row = 1; row <= screen.mode().rows; ++row)
      text += cp866_to_utf8(screen.row_text(row)) + '\n';
    if (std::string error = headless::write_whole_file(options_.text, text); !error.empty())
      fail(error);
  }

  const Options& options_;
  std::string command_;
  headless::RunRecording* recording_;
  headless::OutputFile trace_;
  bool tracing_ = false, out_of_memory_ = false;
  std::uint64_t calls_ = 0;
  bool ok_ = true;
};

}  // namespace

int run_recorded(const Options& options, std::string_view command, std::string_view name,
                 const std::function<void(Session&)>& routine) {
  // Only a run that writes a file needs the signals taken: two system calls each, a good part of
  // the start of a run that writes none.
  if (!options.trace.empty() || !options.screen.empty() || !options.text.empty() ||
      !options.shots.empty() || !options.recording.gif.empty() || !options.recording.wav.empty())
    remove_partial_files_on_signals();
  const memory::KeyScript script = memory::parse_key_script(options.keys);
  if (!script.error.empty()) {
    report(command, script.error);
    return 2;
  }

  memory::NullDisplay display;
  memory::ScriptKeyboard keyboard(script.keys);
  memory::VirtualClock clock(options.start_tick);
  memory::RecordingSpeaker speaker(clock);
  std::optional<headless::RunRecording> recording;
  if (!options.recording.gif.empty() || !options.recording.wav.empty())
    recording.emplace(options.recording, display, clock, speaker);
  Session session(recording ? Ports{*recording, keyboard, *recording, *recording}
                            : Ports{display, keyboard, clock, speaker});
  Recorder recorder(options, command, recording ? &*recording : nullptr);
  // Observing every call costs more than drawing most of them: only an output that needs the
  // calls or the last screen has the recorder attached. A recording of the whole run needs
  // neither: it begins with the screen as the first call finds it, and ends as the program's
  // end silences the speaker. A paced one counts every drawing call as it is reported.
  const bool whole_recording = recording && options.record_from == 0 && options.record_until == 0 &&
                               options.recording.pace == 0;
  if (!options.trace.empty() || !options.screen.empty() || !options.text.empty() ||
      !options.shots.empty() || (recording && !whole_recording))
    session.set_observer(&recorder);
  if (whole_recording) recording->start(session.screen());
  std::string said;
  const int status = run_program(routine, session, name, said);
  if (!said.empty()) host::write_to(stderr, host::shown_lines(said + '\n'));
  return recorder.finish() ? status : 2;
}

int guarded(std::string_view command, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // The files being written went with the stack; the message needs no memory of its own.
    static constexpr char message[] = ": out of memory\n";
    (void)!::write(STDERR_FILENO, command.data(), command.size());
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    return 2;
  } catch (const std::exception& error) {
    report(command, error.what());
    return 2;
  }
}

}  // namespace sixteen::headless
