// Speed of the drawing services and of a whole program run on the headless back end.
#include <benchmark/benchmark.h>

#include "platform/headless/headless.hpp"
#include "programs/programs.hpp"
#include "services/run.hpp"

#include <sstream>

namespace {

using namespace sixteen;

struct Machine {
  headless::NullDisplay display;
  headless::ScriptKeyboard keyboard;
  headless::VirtualClock clock{0};
  headless::RecordingSpeaker speaker{clock};
  Session session{{display, keyboard, clock, speaker}};
  Machine() { session.set_screen_mode(12); }
};

void circles(benchmark::State& state) {
  Machine m;
  const auto radius = static_cast<float>(state.range(0));
  for (auto _ : state) m.session.draw_circle(319, 239, radius, 15);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(circles)->Arg(20)->Arg(150)->Arg(1000);

void lines(benchmark::State& state) {
  Machine m;
  for (auto _ : state) m.session.draw_line(-100, 479, 739, 0, 14);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(lines);

void filled_screen(benchmark::State& state) {
  Machine m;
  for (auto _ : state) m.session.fill_box(0, 0, 639, 479, 1);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(filled_screen);

void text_lines(benchmark::State& state) {
  Machine m;
  for (auto _ : state) {
    m.session.print_text("working...");
    m.session.end_line();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(text_lines);

void face_run(benchmark::State& state) {
  const auto* program = programs::find("face");
  for (auto _ : state) {
    headless::NullDisplay display;
    headless::ScriptKeyboard keyboard(headless::parse_key_script("{enter}").keys);
    headless::VirtualClock clock(0);
    headless::RecordingSpeaker speaker(clock);
    Session session({display, keyboard, clock, speaker});
    std::ostringstream errors;
    benchmark::DoNotOptimize(run_program(program->routine, session, "face", errors));
  }
}
BENCHMARK(face_run);

}  // namespace

BENCHMARK_MAIN();
