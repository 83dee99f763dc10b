// squares: a program of one's own, on the same services and the same machine as the listed ones.
// It asks how many squares to draw, says so, and draws them nested in mode 12.
#include "platform/start.hpp"
#include "services/sixteen.hpp"

using sixteen::Real;

void squares(sixteen::Session& s) {
  Real count = 0, side = 0;
  s.print_text("squares, nested, in colours 1 to 15");
  s.end_line();
  count = s.input_number("how many");
  if (count < 1 || count > 15) count = 15;
  s.print_text("drawing");
  s.print_number(count);
  s.print_text("squares");
  s.end_line();
  s.set_screen_mode(12);
  for (Real i = 1; i <= count; i = i + 1) {
    side = 16 * i;
    s.draw_box(319 - side, 239 - side, 319 + side, 239 + side, i);
  }
  [[maybe_unused]] Real exit_value = s.input_number("exit");
  s.end_program();
}

int main(int argc, char** argv) {
  return sixteen::machine::run(argc, argv, "squares", squares,
                               {"draws up to 15 nested squares in mode 12",
                                "a number and Enter, then Enter at the exit prompt"});
}
