// fan: 129 white lines sweep open from the bottom row to the top row of mode 12.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void fan(Session& s) {
  Real sweep_x = 0, top_y = 0, apex_x = 0, apex_y = 0;
  s.set_screen_mode(12);
  s.pause(2);
  top_y = 0;
  apex_x = 319;
  apex_y = 479;
  for (sweep_x = 0; 640 >= sweep_x; sweep_x = sweep_x + 5) {
    s.pause(0.05);
    s.draw_line(apex_x, apex_y, sweep_x, top_y, 15);
  }
  s.pause(3);
  s.clear_screen();
  [[maybe_unused]] Real exit_value = s.input_number("exit");
  s.end_program();
}

}  // namespace sixteen::programs
