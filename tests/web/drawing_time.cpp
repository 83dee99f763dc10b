// drawing_time PROGRAM START-TICK RUNS: runs a program RUNS times in this one process on the
// in-memory back end, with no keys (so that each run ends at its first wait for a key), and
// writes each run's time in milliseconds, one a line: the native side of what
// tests/web/measure.mjs times in the page, the same routine from the same start tick.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/memory/memory.hpp"
#include "programs/programs.hpp"
#include "services/run.hpp"

int main(int argc, char** argv) {
  using namespace sixteen;
  const programs::Entry* entry = argc == 4 ? programs::find(argv[1]) : nullptr;
  const long runs = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
  if (entry == nullptr || runs < 1) {
    std::fprintf(stderr, "usage: drawing_time PROGRAM START-TICK RUNS\n");
    return 2;
  }
  const auto start_tick = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  for (long i = 0; i < runs; ++i) {
    memory::NullDisplay display;
    memory::ScriptKeyboard keyboard;
    memory::VirtualClock clock(start_tick);
    memory::RecordingSpeaker speaker(clock);
    Session session({display, keyboard, clock, speaker});
    std::ostringstream errors;
    const auto begun = std::chrono::steady_clock::now();
    run_program(entry->routine, session, entry->name, errors);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begun;
    std::printf("%.3f\n", took.count());
  }
  return 0;
}
