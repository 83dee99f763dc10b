// Speed of the drawing services and of whole programs on the headless back end, each workload
// side by side with its lower bound (plain.hpp) and with SDL2_gfx (gfx.hpp). Every benchmark is
// named "WORKLOAD/sixteen", "WORKLOAD/limit" or "WORKLOAD/sdl2_gfx"; scripts/bench puts the
// three of a workload in one row.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "figures.hpp"
#include "gfx.hpp"
#include "peers.hpp"
#include "plain.hpp"
#include "platform/headless/headless.hpp"
#include "programs/programs.hpp"
#include "services/run.hpp"

namespace {

using namespace sixteen;
using namespace sixteen::bench;

// A session on the headless back end, in a graphics mode, nothing traced.
struct Machine {
  explicit Machine(int mode) { session.set_screen_mode(mode); }
  headless::NullDisplay display;
  headless::ScriptKeyboard keyboard;
  headless::VirtualClock clock{start_tick};
  headless::RecordingSpeaker speaker{clock};
  Session session{{display, keyboard, clock, speaker}};
};

using Body = std::function<void(benchmark::State&)>;

void add(const std::string& workload, const char* variant, const Body& body, std::int64_t items,
         const std::string& label) {
  benchmark::RegisterBenchmark((workload + "/" + variant).c_str(), [body, items, label](
                                                                       benchmark::State& state) {
    body(state);
    state.SetItemsProcessed(state.iterations() * items);
    state.SetLabel(label);
  })->Unit(benchmark::kMicrosecond);
}

// The figures a workload draws, done by the plain loop (its lines clipped beforehand), by
// SDL2_gfx and by the other peers.
void add_figures(const std::string& workload, const ModeInfo& mode,
                 const std::shared_ptr<const std::vector<Op>>& ops, std::int64_t items,
                 const std::string& label) {
  auto plain_ops = std::make_shared<const std::vector<Op>>(lines_clipped(mode, *ops));
  add(
      workload, "limit",
      [&mode, plain_ops](benchmark::State& state) {
        Frame frame(mode.width, mode.height);
        for (auto _ : state) {
          plain_replay(frame, *plain_ops);
          benchmark::DoNotOptimize(frame.bytes.data());
          benchmark::ClobberMemory();
        }
      },
      items, label);
  add(
      workload, "sdl2_gfx",
      [&mode, ops](benchmark::State& state) {
        GfxScreen screen(mode.width, mode.height);
        for (auto _ : state) {
          screen.replay(*ops);
          screen.flush();
        }
      },
      items, label);
  add_peers(workload, mode, ops, items, label);
}

// A workload of drawing calls: the services make them, the plain loop and SDL2_gfx draw their
// figures.
void add_calls(const std::string& workload, int mode_number, std::vector<Call> calls,
               const std::string& label) {
  const ModeInfo& mode = *find_mode(mode_number);
  auto shared_calls = std::make_shared<const std::vector<Call>>(std::move(calls));
  auto ops = std::make_shared<const std::vector<Op>>(to_ops(mode, *shared_calls));
  const auto items = static_cast<std::int64_t>(shared_calls->size());
  add(
      workload, "sixteen",
      [mode_number, shared_calls](benchmark::State& state) {
        Machine m(mode_number);
        for (auto _ : state) replay(m.session, *shared_calls);
      },
      items, label);
  add_figures(workload, mode, ops, items, label);
}

// A program run as the headless tool runs it, without a trace; beside it the figures it drew.
void add_program(const std::string& name, const std::string& label) {
  auto recording = std::make_shared<const Recording>(record(name));
  const programs::Entry* entry = programs::find(name);
  const auto items = static_cast<std::int64_t>(recording->ops.size());
  add(
      name, "sixteen",
      [entry](benchmark::State& state) {
        const auto keys = headless::parse_key_script("{enter}").keys;
        for (auto _ : state) {
          headless::NullDisplay display;
          headless::ScriptKeyboard keyboard(keys);
          headless::VirtualClock clock(start_tick);
          headless::RecordingSpeaker speaker(clock);
          Session session({display, keyboard, clock, speaker});
          std::ostringstream errors;
          benchmark::DoNotOptimize(run_program(entry->routine, session, entry->name, errors));
        }
      },
      items, label);
  add_figures(name, *recording->mode, {recording, &recording->ops}, items, label);
}

// The same figures' pixels: the plain loop's frame must equal the services' picture, or the
// limit would not be a bound of the same work. SDL2_gfx's own rules give other pixels; how
// many is said for the record.
void check_program(const std::string& name) {
  const Recording recording = record(name);
  Frame frame(recording.mode->width, recording.mode->height);
  plain_replay(frame, lines_clipped(*recording.mode, recording.ops));
  GfxScreen screen(recording.mode->width, recording.mode->height);
  screen.replay(recording.ops);
  const std::vector<std::uint8_t> peer = screen.bytes();
  std::size_t plain_differ = 0, peer_differ = 0;
  for (std::size_t i = 0; i < recording.picture.size(); ++i) {
    plain_differ += frame.bytes[i] != recording.picture[i];
    peer_differ += peer[i] != recording.picture[i];
  }
  std::fprintf(stderr, "%-6s %6zu figures and clears: limit %zu, SDL2_gfx %zu of %zu pixels\n",
               name.c_str(), recording.ops.size(), plain_differ, peer_differ,
               recording.picture.size());
  check_peers(name, recording);
}

// The fair limit of stars computes the program's random numbers itself: its frame must be the
// program's picture too.
void check_stars_fair_limit() {
  const Recording recording = record("stars");
  Frame frame(recording.mode->width, recording.mode->height);
  plain_stars(frame);
  std::size_t differ = 0;
  for (std::size_t i = 0; i < recording.picture.size(); ++i)
    differ += frame.bytes[i] != recording.picture[i];
  std::fprintf(stderr, "stars  fair limit: %zu of %zu pixels\n", differ, recording.picture.size());
}

// A small fixed generator for the synthetic workloads, so that every run draws the same.
struct Sequence {
  std::uint32_t state = 12345;
  int next(int low, int high) {
    state = state * 1664525u + 1013904223u;
    return low + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(high - low + 1));
  }
};

std::vector<Call> calls_of(const std::string& program, Figure figure) {
  std::vector<Call> out;
  for (const Call& call : record(program).calls)
    if (call.figure == figure) out.push_back(call);
  return out;
}

void add_primitives() {
  add_calls("set_pixel", 7, calls_of("stars", Figure::pixel), "stars' 5,000 points, mode 7");

  Sequence random;
  std::vector<Call> lines;
  for (int i = 0; i < 1000; ++i) {
    const int x = random.next(20, 619), y = random.next(20, 459);
    lines.push_back({Figure::line, float(x), float(y), float(x + random.next(-8, 8)),
                     float(y + random.next(-8, 8)), float(random.next(1, 15))});
  }
  add_calls("draw_line short", 12, lines, "1,000 lines of up to 8 pixels, mode 12");
  lines.clear();
  for (int i = 0; i < 25; ++i) {
    const float f = float(i);
    lines.push_back({Figure::line, 0, 19 * f, 639, 479 - 19 * f, 15});
    lines.push_back({Figure::line, 25 * f, 0, 639 - 25 * f, 479, 14});
    lines.push_back({Figure::line, 0, 19 * f, 639, 19 * f, 13});
    lines.push_back({Figure::line, 25 * f, 0, 25 * f, 479, 12});
  }
  add_calls("draw_line long", 12, lines, "100 lines across the screen, mode 12");
  lines.clear();
  for (int k = 0; k < 100; ++k)
    lines.push_back({Figure::line, float(-200 + k), float(600 - 3 * k), float(840 - k),
                     float(-120 + 2 * k), 11});
  add_calls("draw_line clipped", 12, lines, "100 lines with both ends off the screen, mode 12");

  for (const int mode : {7, 9, 12}) {
    const ModeInfo& info = *find_mode(mode);
    for (const int radius : {10, 150}) {
      std::vector<Call> circles;
      for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
          // The centres of a 10 by 10 grid, at whole pixels.
          const int x = info.width * (2 * i + 1) / 20, y = info.height * (2 * j + 1) / 20;
          circles.push_back(
              {Figure::ellipse, float(x), float(y), float(radius), 0, float(1 + (i + j) % 15)});
        }
      add_calls("draw_circle r" + std::to_string(radius) + " mode " + std::to_string(mode), mode,
                circles, "100 circles on a grid");
    }
  }

  std::vector<Call> boxes;
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i)
      boxes.push_back({Figure::box, float(50 * i), float(38 * j), float(50 * i + 119),
                       float(38 * j + 79), float(1 + (i + j) % 15)});
  add_calls("draw_box", 12, boxes, "100 boxes of 120x80, mode 12");
  add_calls("fill_box screen", 12, {{Figure::fill, 0, 0, 639, 479, 1}},
            "the whole screen, mode 12");
  add_calls("fill_box tiles", 12, calls_of("tiles", Figure::fill), "tiles' 713 tiles of 11x11");
  add_calls("clear_screen", 12, {{Figure::clear, 0, 0, 0, 0, {}}}, "mode 12");
  add_calls("clear_screen mode 9", 9, {{Figure::clear, 0, 0, 0, 0, {}}}, "as rays clears");
}

// Text in cells: a screen of 23 lines of 80 characters after a clear, and 253 numbers.
void add_text() {
  const std::string line =
      "working... The quick brown fox jumps over the lazy dog 0123456789 !?#$%&*()[]{}<>";
  const std::string text = line.substr(0, 80);
  const std::string label = "clear_screen, 23 lines of 80 characters, mode 12";
  add(
      "print_text", "sixteen",
      [text](benchmark::State& state) {
        Machine m(12);
        for (auto _ : state) {
          m.session.clear_screen();
          for (int row = 0; row < 23; ++row) m.session.print_text(text);
        }
      },
      23, label);
  add(
      "print_text", "limit",
      [text](benchmark::State& state) {
        Frame frame(640, 480);
        for (auto _ : state) {
          plain_clear(frame);
          for (int row = 1; row <= 23; ++row) plain_text(frame, row, 1, text, 16);
          benchmark::DoNotOptimize(frame.bytes.data());
          benchmark::ClobberMemory();
        }
      },
      23, label);
  add(
      "print_text", "sdl2_gfx",
      [text](benchmark::State& state) {
        GfxScreen screen(640, 480);
        for (auto _ : state) {
          screen.clear();
          for (int row = 1; row <= 23; ++row) screen.text(row, 1, text);
          screen.flush();
        }
      },
      23, label);

  // " 10000 " to " 10252 ": 11 numbers of 7 cells to a row, 23 rows.
  constexpr int count = 253, per_row = 11;
  auto written = [](int i, char* out) {
    out[0] = ' ';
    char* end = std::to_chars(out + 1, out + 8, 10000 + i).ptr;
    *end++ = ' ';
    return std::string_view(out, static_cast<std::size_t>(end - out));
  };
  const std::string numbers_label = "clear_screen, 253 numbers of 5 digits, mode 12";
  add(
      "print_number", "sixteen",
      [](benchmark::State& state) {
        Machine m(12);
        for (auto _ : state) {
          m.session.clear_screen();
          for (int i = 0; i < count; ++i) m.session.print_number(10000 + i);
        }
      },
      count, numbers_label);
  add(
      "print_number", "limit",
      [written](benchmark::State& state) {
        Frame frame(640, 480);
        char buffer[16];
        for (auto _ : state) {
          plain_clear(frame);
          for (int i = 0; i < count; ++i)
            plain_text(frame, 1 + i / per_row, 1 + 7 * (i % per_row), written(i, buffer), 16);
          benchmark::DoNotOptimize(frame.bytes.data());
          benchmark::ClobberMemory();
        }
      },
      count, numbers_label);
  add(
      "print_number", "sdl2_gfx",
      [](benchmark::State& state) {
        GfxScreen screen(640, 480);
        char buffer[16];
        for (auto _ : state) {
          screen.clear();
          for (int i = 0; i < count; ++i) {
            std::snprintf(buffer, sizeof buffer, " %d ", 10000 + i);
            screen.text(1 + i / per_row, 1 + 7 * (i % per_row), buffer);
          }
          screen.flush();
        }
      },
      count, numbers_label);
}

void add_programs() {
  add_program("rings", "30,000 circles, mode 9");
  add_program("rays", "10,000 lines and 4,999 clears, mode 9");
  add_program("stars", "5,000 points, mode 7; limit: the stores alone");
  // The program's own work, its random numbers, is in this limit too.
  add(
      "stars", "fair_limit",
      [](benchmark::State& state) {
        Frame frame(320, 200);
        for (auto _ : state) {
          plain_stars(frame);
          benchmark::DoNotOptimize(frame.bytes.data());
          benchmark::ClobberMemory();
        }
      },
      5000, "the same 15,000 random numbers computed, then the points stored");
  add_program("tiles", "713 tiles, pauses free, mode 12");
  add_program("fan", "129 lines, pauses free, mode 12");
}

}  // namespace

// sixteen_bench [--check] [benchmark options]: --check first compares the pictures.
int main(int argc, char** argv) {
  bool check = false;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--check") {
      check = true;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (check) {
    for (const char* program : {"rings", "rays", "stars", "tiles", "fan"}) check_program(program);
    check_stars_fair_limit();
  }
  add_primitives();
  add_text();
  add_programs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
