// screens PROGRAM START-TICK [KEYS]: runs a program on the in-memory back end and writes what its
// screen held: a digest of the picture before every service call that finds it changed (of the
// text grid on the text screen, whose picture is only the grid in the font), and of the picture
// at the end; how often the display was asked to show it; the tones; the exit status. Built
// natively and for WebAssembly, so that the two can be compared line for line (compare_tool.py).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memory/memory.hpp"
#include "programs/programs.hpp"
#include "services/run.hpp"

namespace {

using namespace sixteen;

std::uint64_t digest(const std::vector<std::uint8_t>& image) {
  std::uint64_t h = 0x9E3779B97F4A7C15u ^ image.size();
  std::size_t i = 0;
  for (; i + 8 <= image.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, image.data() + i, sizeof word);
    h = (h ^ word) * 0x100000001B3u;
    h ^= h >> 29;
  }
  for (; i < image.size(); ++i) h = (h ^ image[i]) * 0x100000001B3u;
  return h;
}

// Marks the screen changed whenever the services tell the display so.
class WatchingDisplay : public memory::NullDisplay {
 public:
  void mode_changed(const Screen& s) override { changed = true, NullDisplay::mode_changed(s); }
  void frame_changed(const Screen&) override { changed = true; }
  void text_written(const Screen&, int, int) override { changed = true; }
  void text_run_written(const Screen&, int, int, int) override { changed = true; }
  void text_scrolled(const Screen&, int, int) override { changed = true; }
  bool changed = true;
};

class Digests : public CallObserver {
 public:
  explicit Digests(WatchingDisplay& display) : display_(display) {}
  void call_begins(std::uint64_t number, const Session& session) override {
    if (!display_.changed) return;
    display_.changed = false;
    const Screen& screen = session.screen();
    if (screen.mode().graphics()) {
      write(std::to_string(number), screen, screen.image());
    } else {
      std::string grid;
      for (int row = 1; row <= screen.mode().rows; ++row) grid += screen.row_text(row) + '\n';
      write(std::to_string(number), screen, {grid.begin(), grid.end()});
    }
  }
  void call_ended(const CallRecord&) override {}
  void program_ending(const Session& session) override {
    write("end", session.screen(), session.screen().image());
  }

 private:
  void write(const std::string& when, const Screen& screen, const std::vector<std::uint8_t>& what) {
    const std::uint64_t h = digest(what);
    if (h == last_) return;
    last_ = h;
    std::printf("%s %d %016" PRIx64 "\n", when.c_str(), screen.mode().mode, h);
  }
  WatchingDisplay& display_;
  std::uint64_t last_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: screens PROGRAM START-TICK [KEYS]\n");
    return 2;
  }
  const programs::Entry* entry = programs::find(argv[1]);
  const memory::KeyScript script = memory::parse_key_script(argc == 4 ? argv[3] : "");
  if (entry == nullptr || !script.error.empty()) {
    std::fprintf(stderr, "screens: no program %s, or keys not read: %s\n", argv[1],
                 script.error.c_str());
    return 2;
  }
  WatchingDisplay display;
  memory::ScriptKeyboard keyboard(script.keys);
  memory::VirtualClock clock(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  memory::RecordingSpeaker speaker(clock);
  Session session({display, keyboard, clock, speaker});
  Digests digests(display);
  session.set_observer(&digests);
  std::ostringstream errors;
  const int status = run_program(entry->routine, session, entry->name, errors);
  for (const memory::Tone& tone : speaker.tones())
    std::printf("tone %" PRIu32 " %a %a\n", tone.tick, tone.frequency_hz, tone.seconds);
  std::printf("presents %ld, modes %d, status %d\n%s", display.presents, display.mode_changes,
              status, errors.str().c_str());
  return 0;
}
