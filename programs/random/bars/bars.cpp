// bars: not written yet.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void bars(Session& s) { s.end_program(); }

}  // namespace sixteen::programs
