// The entry point of every program's executable; SIXTEEN_PROGRAM names the routine it runs.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/machine.hpp"
#include "programs/programs.hpp"

namespace {

#define SIXTEEN_STRING2(x) #x
#define SIXTEEN_STRING(x) SIXTEEN_STRING2(x)
constexpr const char* program_name = SIXTEEN_STRING(SIXTEEN_PROGRAM);

}  // namespace

int main() {
  sixteen::machine::Backend backend{};
  if (!sixteen::machine::parse_backend(std::getenv("SIXTEEN_BACKEND"), backend)) {
    std::fprintf(stderr, "%s: SIXTEEN_BACKEND must be auto, window, terminal or headless\n",
                 program_name);
    return 2;
  }
  sixteen::machine::Machine machine(program_name, backend);
  sixteen::Session session(machine.ports(), machine.start());
  return sixteen::run_program(sixteen::programs::SIXTEEN_PROGRAM, session, program_name,
                              std::cerr);
}
