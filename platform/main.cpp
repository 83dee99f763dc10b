// The entry point of every program's executable; SIXTEEN_PROGRAM names the routine it runs.
//
// Back end: headless, with keys from standard input, the lines of the text screen on standard
// output and the machine's clock. A graphics screen cannot be shown yet; the program says so once
// and runs on, so it still finishes.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/headless/headless.hpp"
#include "platform/host/system_clock.hpp"
#include "programs/programs.hpp"

namespace {

#define SIXTEEN_STRING2(x) #x
#define SIXTEEN_STRING(x) SIXTEEN_STRING2(x)
constexpr const char* program_name = SIXTEEN_STRING(SIXTEEN_PROGRAM);

class FallbackDisplay : public sixteen::headless::LineDisplay {
 public:
  using LineDisplay::LineDisplay;
  void mode_changed(const sixteen::Screen& screen) override {
    LineDisplay::mode_changed(screen);
    if (screen.mode().graphics() && !told_) {
      std::fprintf(stderr, "%s: no window could be opened; the picture is not shown\n",
                   program_name);
      told_ = true;
    }
  }

 private:
  bool told_ = false;
};

}  // namespace

int main() {
  FallbackDisplay display(stdout, 1);
  sixteen::headless::StreamKeyboard keyboard(STDIN_FILENO);
  sixteen::host::SystemClock clock;
  sixteen::headless::RecordingSpeaker speaker(clock);
  sixteen::Session session({display, keyboard, clock, speaker});
  return sixteen::run_program(sixteen::programs::SIXTEEN_PROGRAM, session, program_name,
                              std::cerr);
}
