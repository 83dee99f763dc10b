// curve: ten white lines from the left edge to the bottom row outline a curve in mode 12.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void curve(Session& s) {
  Real left_x = 0, left_y = 0, bottom_x = 0, bottom_y = 0;
  s.set_screen_mode(12);
  s.pause(3);
  left_x = 0;
  left_y = 0;
  bottom_x = 0;
  bottom_y = 479;
  do {
    s.draw_line(left_x, left_y, bottom_x, bottom_y, 15);
    left_y = left_y + 48;
    bottom_x = bottom_x + 64;
  } while (480 > left_y && 640 > bottom_x);
  s.pause(3);
  s.clear_screen();
  [[maybe_unused]] Real exit_value = s.input_number("exit");
  s.end_program();
}

}  // namespace sixteen::programs
