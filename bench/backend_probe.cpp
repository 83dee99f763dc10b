// What bench/real_backends.py measures inside a program on the real machine. SIXTEEN_BACKEND
// chooses the back end as for the programs; every figure is one line "NAME VALUE" on standard
// output.
//
//   backend_probe draw PROGRAM   drawing_ms: from the graphics screen's first frame to the
//                                first text on it, the exit prompt; Enter is typed
//   backend_probe first-frame    first_frame_ns: CLOCK_MONOTONIC when face's first frame is out
//   backend_probe pauses         lateness_us: for each of 100 pauses of one tick, how long after
//                                its tick boundary it ended (mode 12 first when WITH_SCREEN=1)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/host/system_clock.hpp"
#include "platform/machine.hpp"
#include "programs/programs.hpp"

namespace {

using namespace sixteen;

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The machine's display, noting when the first graphics screen has been shown.
class Watch : public Display {
 public:
  void watch(Display& inner) { inner_ = &inner; }
  void mode_changed(const Screen& screen) override {
    inner_->mode_changed(screen);
    if (screen.mode().graphics() && shown_ns == 0) shown_ns = monotonic_ns();
  }
  void frame_changed(const Screen& screen) override { inner_->frame_changed(screen); }
  void text_written(const Screen& screen, int row, int column) override {
    if (screen.mode().graphics() && written_ns == 0) written_ns = monotonic_ns();
    inner_->text_written(screen, row, column);
  }
  void text_scrolled(const Screen& screen, int first_row, int last_row) override {
    inner_->text_scrolled(screen, first_row, last_row);
  }
  void cursor_moved(const Screen& screen, int row, int column) override {
    inner_->cursor_moved(screen, row, column);
  }
  void present(const Screen& screen) override { inner_->present(screen); }
  long long shown_ns = 0;    // the graphics screen's first frame is out
  long long written_ns = 0;  // the first text on it: a program's prompt, after its drawing

 private:
  Display* inner_ = nullptr;
};

// Enter at once, every time.
class Enter : public Keyboard {
 public:
  Key next_key() override { return {KeyKind::enter, 0}; }
};

// The machine's ports with the display watched and Enter typed; the end request is kept.
machine::PortsWrapper watched(Watch* watch, Keyboard& keys) {
  return [watch, &keys](const Ports& ports) -> Ports {
    if (watch != nullptr) watch->watch(ports.display);
    return {watch != nullptr ? static_cast<Display&>(*watch) : ports.display, keys, ports.clock,
            ports.speaker, ports.end};
  };
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc >= 2 ? argv[1] : "";

  if (what == "draw" && argc == 3) {
    const programs::Entry* entry = programs::find(argv[2]);
    if (entry == nullptr) return 2;
    Watch watch;
    Enter enter;
    if (machine::run(entry->name, entry->routine, watched(&watch, enter)) != 0) return 1;
    std::printf("drawing_ms %.3f\n", static_cast<double>(watch.written_ns - watch.shown_ns) / 1e6);
    return 0;
  }

  if (what == "first-frame" && argc == 2) {
    Watch watch;
    Enter enter;
    if (machine::run("face", programs::face, watched(&watch, enter)) != 0) return 1;
    std::printf("first_frame_ns %lld\n", watch.shown_ns);
    return 0;
  }

  if (what == "pauses" && argc == 2) {
    const char* with_screen = std::getenv("WITH_SCREEN");
    const bool graphics = with_screen != nullptr && std::strcmp(with_screen, "1") == 0;
    std::string lateness;
    {
      Enter enter;
      auto pauses = [&](Session& s) {
        if (graphics) s.set_screen_mode(12);
        // Boundaries from a clock of our own, made from the same time of day as the machine's.
        host::SystemClock clock;
        s.pause(0.05);  // the first one starts wherever the tick stands
        for (int i = 0; i < 100; ++i) {
          const timespec boundary = clock.next_tick_boundary();
          s.pause(0.05);
          const long long late =
              monotonic_ns() - (boundary.tv_sec * 1000000000LL + boundary.tv_nsec);
          lateness += ' ' + std::to_string(late / 1000);
        }
      };
      if (machine::run("pauses", pauses, watched(nullptr, enter)) != 0) return 1;
    }
    std::printf("lateness_us%s\n", lateness.c_str());
    return 0;
  }

  std::fprintf(stderr, "usage: backend_probe draw PROGRAM | first-frame | pauses\n");
  return 2;
}
