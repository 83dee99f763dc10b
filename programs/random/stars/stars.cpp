// stars: 5,000 points at random places and in random colours on the mode 7 screen.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void stars(Session& s) {
  Real point_index = 0, point_x = 0, point_y = 0, point_colour = 0;
  s.set_screen_mode(7);
  for (point_index = 1; point_index <= 5000; point_index = point_index + 1) {
    point_x = 319 * s.random_unit();
    point_y = 199 * s.random_unit();
    point_colour = 15 * s.random_unit();
    s.set_pixel(point_x, point_y, point_colour);
  }
  [[maybe_unused]] Real exit_value = s.input_number("");
  s.end_program();
}

}  // namespace sixteen::programs
