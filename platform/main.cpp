// The entry point of every listed program's executable; SIXTEEN_PROGRAM names the routine it
// runs, and the registry what its --help says.
#include "platform/machine.hpp"
#include "programs/programs.hpp"

#define SIXTEEN_STRING2(x) #x
#define SIXTEEN_STRING(x) SIXTEEN_STRING2(x)

int main(int argc, char** argv) {
  const sixteen::programs::Entry& entry = *sixteen::programs::find(SIXTEEN_STRING(SIXTEEN_PROGRAM));
  return sixteen::machine::run(argc, argv, entry.name, entry.routine,
                               {entry.description, entry.keys});
}
