// greeting: asks the hour and answers with the greetings of its ranges, in Cyrillic.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

// The Cyrillic texts are code page 866 bytes, the console's own charset.
void greeting(Session& s) {
  Real hour = 0;
  hour = s.input_number("\xAA\xAE\xE2\xAE\xE0\xEB\xA9 \xE7\xA0\xE1");  // который час
  if (hour < 0 || hour > 24) {
    s.print_text("\xED\xE2\xAE \xAA\xA0\xAA???");  // это как???
    s.end_line();
  }
  if (hour >= 0 && hour <= 6) {
    s.print_text("\xE7\xF1 \xAD\xA5 \xE1\xAF\xA8\xE8\xEC?");  // чё не спишь?
    s.end_line();
  }
  if (hour >= 6 && hour <= 12) {
    s.print_text("\xA4\xAE\xA1\xE0\xAE\xA5 \xE3\xE2\xE0\xAE");  // доброе утро
    s.end_line();
  }
  if (hour >= 12 && hour <= 18) {
    s.print_text("\xA4\xAE\xA1\xE0\xEB\xA9 \xA4\xA5\xAD\xEC");  // добрый день
    s.end_line();
  }
  if (hour >= 18 && hour <= 24) {
    s.print_text("\xA4\xAE\xA1\xE0\xEB\xA9 \xA2\xA5\xE7\xA5\xE0");  // добрый вечер
    s.end_line();
  }
  [[maybe_unused]] Real exit_value = s.input_number("press enter to exit. exit");
  s.end_program();
}

}  // namespace sixteen::programs
