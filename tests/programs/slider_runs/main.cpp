// slider's own routine, built against counting stand-ins of the services: the start values
// below -16,777,216, where adding 1 to a single-precision number can leave it unchanged, still
// give exactly 3 - start runs of 60 frames each.
#include <cstdio>

#include "programs/programs.hpp"
#include "services/sixteen.hpp"

int main() {
  int failures = 0;
  for (const long double start : {-16777216.0L, -16777218.0L, -16777220.0L, -33554436.0L}) {
    sixteen::Session session(start);
    try {
      sixteen::programs::slider(session);
    } catch (const sixteen::Finished&) {
    }
    const auto runs = static_cast<unsigned long long>(3 - start);
    const bool right = session.runs == runs && session.frames == 60 * runs;
    std::printf("start %.0Lf: %llu runs, %llu frames (%s %llu runs)\n", start,
                static_cast<unsigned long long>(session.runs),
                static_cast<unsigned long long>(session.frames), right ? "as" : "NOT", runs);
    failures += right ? 0 : 1;
  }
  return failures == 0 ? 0 : 1;
}
