// A test-only program on the real machine: a screen whose every pixel differs from its neighbours
// across and down, so that a screenshot shows how wide each column and how tall each row is.
// `scale_probe MODE` (7, 9 or 12): mode 7 filled white first, until Enter, to show that nothing
// of a larger picture stays around a smaller one; then the pattern, for a minute or until the
// window closes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine.hpp"
#include "services/sixteen.hpp"

int main(int argc, char** argv) {
  const std::string mode = argc == 2 ? argv[1] : "";
  if (mode != "7" && mode != "9" && mode != "12") {
    std::fprintf(stderr, "usage: scale_probe 7|9|12\n");
    return 2;
  }
  const int number = std::atoi(mode.c_str());
  return sixteen::machine::run("scale", [number](sixteen::Session& s) {
    s.set_screen_mode(7);
    s.fill_box(0, 0, 319, 199, 15);
    s.input_number("");
    s.set_screen_mode(number);
    const int width = number == 7 ? 320 : 640, height = number == 7 ? 200 : number == 9 ? 350 : 480;
    // Four colours, none black: the picture's edges are where the black borders end.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) s.set_pixel(x, y, 1 + x % 2 + 2 * (y % 2));
    s.pause(60);
    s.end_program();
  });
}
