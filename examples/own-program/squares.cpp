// squares: a program of one's own, on the same services and the same machine as the listed ones.
// It asks how many squares to draw and answers in Russian, then in mode 12 shows the sixteen
// colours over their numbers, draws the squares nested, beeps once and asks to exit. Its texts
// are written in UTF-8; cp866() makes them the code page 866 the services take, when the
// program is compiled.
#include "services/sixteen.hpp"

using sixteen::cp866;
using sixteen::Real;

void squares(sixteen::Session& s) {
  Real count = 0, side = 0;
  s.print_text("squares, nested, in colours 1 to 15");
  s.end_line();
  count = s.input_number(cp866("сколько квадратов"));  // how many squares
  if (count < 1 || count > 15) count = 15;
  s.print_text(cp866("рисую квадраты:"));  // drawing the squares:
  s.print_number(count);
  s.end_line();
  s.set_screen_mode(12);
  // Each colour's number on text row 1, over its swatch: a swatch is 40 pixels, 5 text cells.
  s.print_text("  0    1    2    3    4    5    6    7    8    9    10   11   12   13   14   15");
  for (Real colour = 0; colour <= 15; colour = colour + 1)
    s.fill_box(40 * colour + 2, 20, 40 * colour + 37, 55, colour);
  s.draw_box(2, 20, 37, 55, 8);  // where black is
  for (Real i = 1; i <= count; i = i + 1) {
    side = 12 * i;
    s.draw_box(319 - side, 279 - side, 319 + side, 279 + side, i);
  }
  s.beep(1);
  // The prompt on row 5, under the swatches.
  for (Real row = 1; row <= 4; row = row + 1) s.end_line();
  [[maybe_unused]] Real exit_value = s.input_number("exit");
  s.end_program();
}
