// The entry point of every program's executable; SIXTEEN_PROGRAM names the routine it runs.
#include "platform/machine.hpp"
#include "programs/programs.hpp"

#define SIXTEEN_STRING2(x) #x
#define SIXTEEN_STRING(x) SIXTEEN_STRING2(x)

int main() {
  return sixteen::machine::run(SIXTEEN_STRING(SIXTEEN_PROGRAM), sixteen::programs::SIXTEEN_PROGRAM);
}
