// slider: a yellow block slides down between two white rails, as many times as the start asks.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void slider(Session& s) {
  Real run_counter = 0, block_left = 0, block_top = 0, block_right = 0, block_bottom = 0;
  s.set_screen_mode(12);
  run_counter = s.input_number("start");
  s.clear_screen();
  // Below -16,777,216 adding 1 to a Real can round back to the same value, and the slide would
  // never end. Every Real down there is whole, so the counter is carried exactly in a long
  // double until it reaches -16,777,216, where the Real counts on by itself: a whole start
  // value r from -2^64 to 2 gives 3 - r runs.
  long double exact_run_counter = run_counter;
  while (3 > run_counter) {
    block_left = 80;
    block_top = 0;
    block_right = 90;
    block_bottom = 20;
    while (80 > block_bottom) {
      s.draw_line(70, 0, 70, 80);
      s.draw_line(100, 0, 100, 80);
      s.fill_box(block_left, block_top, block_right, block_bottom, 14);
      s.pause(0.05);
      s.clear_screen();
      block_top = block_top + 1;
      block_bottom = block_bottom + 1;
    }
    exact_run_counter = exact_run_counter < -16777216 ? exact_run_counter + 1 : run_counter + 1;
    run_counter = exact_run_counter;
  }
  [[maybe_unused]] Real exit_value = s.input_number("exit");
  s.end_program();
}

}  // namespace sixteen::programs
