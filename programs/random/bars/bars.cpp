// bars: ten cycles of two colour sweeps across the middle of the mode 12 screen, counted.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void bars(Session& s) {
  Real cycle_count = 0, box_left = 0, box_right = 0, sweep_colour = 0;
  s.set_screen_mode(12);
  cycle_count = 0;
  do {
    for (int sweep = 1; sweep <= 2; ++sweep) {
      box_left = 0;
      box_right = 20;
      // Drawn once per sweep, so all its boxes share a colour and the second sweep paints over the
      // first; a draw of 0.5 gives colour 8.
      sweep_colour = whole_part(s.random_unit() * 16);
      for (;;) {
        s.fill_box(box_left, 229, box_right, 249, sweep_colour);
        s.pause(0.05);
        box_right = box_right + 20;
        // Tested between the two advances: the box from 620 to 640 is still drawn, which makes 32
        // boxes a sweep.
        if (box_right > 640) break;
        box_left = box_left + 20;
      }
    }
    cycle_count = cycle_count + 1;
    s.print_number(cycle_count);
    s.print_text("/10");
    s.end_line();
  } while (cycle_count < 10);
  s.print_text("nazhmite ENTER");
  s.end_line();
  [[maybe_unused]] Real exit_value = s.input_number("exit");
  s.end_program();
}

}  // namespace sixteen::programs
