// counter: 19,999 numbered "working..." lines a quarter second apart, then five beeps.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void counter(Session& s) {
  Real count = 0, pass_index = 0;
  count = 0;
  for (pass_index = -9999; pass_index <= 9999; pass_index = pass_index + 1) {
    s.pause(0.25);
    s.print_text("working...");
    s.print_number(count);
    s.end_line();
    count = count + 1;
  }
  s.beep(5);
  [[maybe_unused]] Real exit_value = s.input_number("exit");
  s.end_program();
}

}  // namespace sixteen::programs
