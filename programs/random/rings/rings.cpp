// rings: 10,000 random triple rings on the mode 9 screen, seeded from the clock.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void rings(Session& s) {
  Real pass_count = 0, centre_x = 0, centre_y = 0, ring_colour = 0, radius = 0;
  s.set_screen_mode(9);
  // Must come before the first draw below; two runs that start on the same clock tick get the same
  // seed.
  s.seed_random(s.clock_seconds());
  do {
    centre_x = whole_part(s.random_unit() * 638) + 1;
    centre_y = whole_part(s.random_unit() * 350) + 1;
    ring_colour = whole_part(s.random_unit() * 15) + 1;
    // A draw of 0.5 gives 12.5, cut to 12, plus 1: radius 13, so the three circles have radii 13,
    // 14 and 15.
    radius = whole_part(s.random_unit() * 25) + 1;
    s.draw_circle(centre_x, centre_y, radius, ring_colour);
    s.draw_circle(centre_x, centre_y, radius + 1, ring_colour);
    s.draw_circle(centre_x, centre_y, radius + 2, ring_colour);
    pass_count = pass_count + 1;
  } while (pass_count < 10000);
  [[maybe_unused]] Real exit_value = s.input_number("exit");
  s.end_program();
}

}  // namespace sixteen::programs
