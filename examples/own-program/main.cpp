// squares' executable: its routine run by the same start-up as the listed programs', in a
// window, in the terminal or headless.
#include "platform/start.hpp"

void squares(sixteen::Session& s);

int main() { return sixteen::machine::run("squares", squares); }
