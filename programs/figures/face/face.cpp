// face: a face in white on the black screen of mode 12, then the exit prompt.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void face(Session& s) {
  s.set_screen_mode(12);
  s.draw_circle(319, 239, 150, 15);     // head
  s.draw_circle(319, 269, 30, 15);      // nose
  s.draw_circle(269, 209, 20, 15);      // left eye
  s.draw_circle(369, 209, 20, 15);      // right eye
  s.draw_line(269, 179, 239, 209, 15);  // left brow
  s.draw_line(369, 179, 399, 209, 15);  // right brow
  s.draw_box(259, 319, 379, 349, 15);   // mouth
  [[maybe_unused]] Real exit_value = s.input_number("exit");
  s.end_program();
}

}  // namespace sixteen::programs
