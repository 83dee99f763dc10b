// A test-only program on the real machine: small routines that show what the window back end and
// the speaker do. `window_probe ROUTINE`; SIXTEEN_BACKEND chooses the back end as for the
// programs. The values typed at its prompts are written on standard output at the end, one a
// line.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/machine.hpp"
#include "services/sixteen.hpp"

namespace {

using sixteen::Real;
using sixteen::Session;

std::vector<float> typed;

// One tone, as counter's last beep, then the end.
void beep(Session& s) {
  s.beep(1);
  s.end_program();
}

// No tone at all.
void silent(Session& s) {
  s.pause(0.2);
  s.end_program();
}

// One large circle in the middle of the mode 9 screen, to be measured.
void circle(Session& s) {
  s.set_screen_mode(9);
  s.draw_circle(319, 174, 100, 15);
  s.input_number("exit");
  s.end_program();
}

// Keys typed during a pause are kept for the three prompts after it.
void keys(Session& s) {
  s.set_screen_mode(12);
  s.pause(3);
  for (int i = 0; i < 3; ++i) typed.push_back(s.input_number("typed").stored());
  s.end_program();
}

// A long pause, to be cut short.
void wait(Session& s) {
  s.set_screen_mode(12);
  s.pause(60);
  s.end_program();
}

// Circles without end, to be cut short: the window stays live while a program draws.
void draw(Session& s) {
  s.set_screen_mode(12);
  for (long i = 0;; ++i)
    s.draw_circle(static_cast<int>(i % 640), 240, 100, static_cast<int>(i % 16));
}

struct Routine {
  const char* name;
  void (*routine)(Session&);
};
constexpr Routine routines[] = {{"beep", beep}, {"silent", silent}, {"circle", circle},
                                {"keys", keys}, {"wait", wait},     {"draw", draw}};

}  // namespace

int main(int argc, char** argv) {
  const Routine* chosen = nullptr;
  for (const auto& routine : routines)
    if (argc == 2 && std::strcmp(argv[1], routine.name) == 0) chosen = &routine;
  if (chosen == nullptr) {
    std::fprintf(stderr, "usage: window_probe beep|silent|circle|keys|wait|draw\n");
    return 2;
  }
  const int status = sixteen::machine::run("probe", chosen->routine);
  for (float value : typed) std::printf("%g\n", value);
  return status;
}
