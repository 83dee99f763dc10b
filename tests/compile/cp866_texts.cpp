// Compiled once for each text of tests/compile/CMakeLists.txt: the first compiles, the others
// must each fail with an error that names what cp866() could not convert.
#include "services/sixteen.hpp"

void say(sixteen::Session& s) {
#if TEXT == 0
  s.print_text(sixteen::cp866("Привет, world ░▒▓"));
#elif TEXT == 1
  s.print_text(sixteen::cp866("Привет ✓"));
#elif TEXT == 2
  s.print_text(sixteen::cp866(u8"héllo"));
#elif TEXT == 3
  s.print_text(sixteen::cp866("ab\xff"));
#endif
}
