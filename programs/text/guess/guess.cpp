// guess: a number from 1 to 10 drawn once, asked for until it is typed.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void guess(Session& s) {
  Real target = 0, attempt = 0;
  s.print_text("ugadai parol' ot 1 do 10");
  s.end_line();
  s.seed_random(s.clock_seconds());
  target = whole_part(s.random_unit() * 10) + 1;
  for (;;) {
    attempt = s.input_number("parol'");
    if (attempt == target) break;
    s.print_text("neugadal");
    s.end_line();
  }
  s.print_text("ugadal");
  s.end_line();
  s.print_text("press ENTER to exit");
  s.end_line();
  [[maybe_unused]] Real exit_value = s.input_number("exit");
  s.end_program();
}

}  // namespace sixteen::programs
