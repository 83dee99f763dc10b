// examples/own-program's routine run as its executable runs it, on a virtual clock, with the
// trace of its calls and the screen it leaves written out, for comparison with the files kept
// beside it. Built from the installed headers and libraries alone:
//   capture TRACE.txt SCREEN.png < typed-lines
#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/start.hpp"
#include "services/sixteen.hpp"

void squares(sixteen::Session& s);

namespace {

// The clock of the headless tool: each wait is one tick, at once.
class VirtualClock : public sixteen::Clock {
 public:
  std::uint32_t ticks() override { return tick_; }
  void wait_for_tick_change() override { tick_ = (tick_ + 1) % sixteen::ticks_per_day; }

 private:
  std::uint32_t tick_ = 0;
};

class SilentSpeaker : public sixteen::Speaker {
 public:
  void queue_tone(double, double) override {}
  void wait_until_drained() override {}
  void silence() override {}
};

class Capture : public sixteen::CallObserver {
 public:
  Capture(const char* trace, const char* screen) : trace_(trace), screen_path_(screen) {}
  void call_begins(std::uint64_t, const sixteen::Session&) override {}
  void call_ended(const sixteen::CallRecord& record) override {
    trace_ << sixteen::trace_line(record) << '\n';
  }
  // The screen as a PNG of the default palette's colours, one byte a pixel.
  void program_ending(const sixteen::Session& session) override {
    const sixteen::Screen& screen = session.screen();
    const std::vector<std::uint8_t> pixels = screen.image();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(screen.mode().width);
    image.height = static_cast<png_uint_32>(screen.mode().height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    if (png_image_write_to_file(&image, screen_path_.c_str(), 0, pixels.data(), 0,
                                sixteen::default_palette) == 0)
      std::fprintf(stderr, "capture: %s: %s\n", screen_path_.c_str(), image.message);
    trace_.flush();
  }

 private:
  std::ofstream trace_;
  std::string screen_path_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: capture TRACE.txt SCREEN.png < typed-lines\n");
    return 2;
  }
  Capture capture(argv[1], argv[2]);
  VirtualClock clock;
  SilentSpeaker speaker;
  auto wrap = [&](const sixteen::Ports& machine) {
    return sixteen::Ports{machine.display, machine.keyboard, clock, speaker, machine.end};
  };
  auto routine = [&](sixteen::Session& s) {
    s.set_observer(&capture);
    squares(s);
  };
  return sixteen::machine::run("squares", routine, wrap);
}
