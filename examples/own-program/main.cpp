// squares' executable: its routine run by the same start-up as the listed programs', in a
// window, in the terminal or headless, with the headless tool's options and its own --help.
#include "platform/start.hpp"

void squares(sixteen::Session& s);

int main(int argc, char** argv) {
  return sixteen::machine::run(
      argc, argv, "squares", squares,
      {"asks how many squares, answers in Russian, then shows the 16 colours and up to 15 nested "
       "squares in mode 12 and beeps",
       "a number and Enter, then Enter at the exit prompt"});
}
