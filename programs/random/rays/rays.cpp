// rays: 10,000 random lines from (1, 1) on the mode 9 screen, seeded from the clock.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void rays(Session& s) {
  Real pass_count = 0, end_x = 0, end_y = 0, line_colour = 0;
  s.set_screen_mode(9);
  s.seed_random(s.clock_seconds());
  do {
    end_x = whole_part(s.random_unit() * 638) + 1;
    end_y = whole_part(s.random_unit() * 350) + 1;
    line_colour = whole_part(s.random_unit() * 15) + 1;
    s.draw_line(1, 1, end_x, end_y, line_colour);
    pass_count = pass_count + 1;
    if (pass_count < 5000) s.clear_screen();
  } while (pass_count < 10000);
  [[maybe_unused]] Real exit_value = s.input_number("enter");
  s.end_program();
}

}  // namespace sixteen::programs
