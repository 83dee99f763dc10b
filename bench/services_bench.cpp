// Speed of the drawing services and of whole programs on the in-memory back end, each workload
// side by side with its lower bound (plain.hpp) and with the peers (gfx.hpp, peers.hpp). Every
// variant is also a Google Benchmark, named "WORKLOAD/sixteen", "WORKLOAD/limit",
// "WORKLOAD/sdl2_gfx" and so on; --rounds times them in rounds instead (runner.hpp), as
// scripts/bench does.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "figures.hpp"
#include "gfx.hpp"
#include "peers.hpp"
#include "plain.hpp"
#include "platform/memory/memory.hpp"
#include "programs/programs.hpp"
#include "runner.hpp"
#include "services/run.hpp"

namespace {

using namespace sixteen;
using namespace sixteen::bench;

// A session on the in-memory back end, in a graphics mode, nothing traced.
struct Machine {
  explicit Machine(int mode) { session.set_screen_mode(mode); }
  memory::NullDisplay display;
  memory::ScriptKeyboard keyboard;
  memory::VirtualClock clock{start_tick};
  memory::RecordingSpeaker speaker{clock};
  Session session{{display, keyboard, clock, speaker}};
};

using Picture = std::vector<std::uint8_t>;
using Pictures = std::function<Picture()>;

// A workload with what --check compares: the services' picture and the one of each limit,
// which must be the same, pixel for pixel, or the limit would not be a bound of the same work.
struct Checked {
  Workload workload;
  Pictures sixteen;
  std::vector<std::pair<std::string, Pictures>> limits;
  std::shared_ptr<const Recording> recording;  // a program's, for the peers' counts
};

std::vector<Checked> all;

// Done `iterations` times over on a frame, which is kept from the compiler's view.
template <class Draw>
Batch on_frame(const std::shared_ptr<Frame>& frame, Draw draw) {
  return [frame, draw](std::int64_t iterations) {
    for (std::int64_t i = 0; i < iterations; ++i) {
      draw(*frame);
      benchmark::DoNotOptimize(frame->bytes.data());
      benchmark::ClobberMemory();
    }
  };
}

template <class Draw>
Pictures frame_picture(int width, int height, Draw draw) {
  return [=] {
    Frame frame(width, height);
    draw(frame);
    return frame.bytes;
  };
}

// Drawing calls as a program makes them, for the timing: runs of one kind, each replayed as a
// loop of direct calls with the arguments it takes, as the limit's plan draws runs of one kind.
// A dispatch on each recorded call's kind would cost a small figure as much as its pixels.
class Replay {
 public:
  explicit Replay(const std::vector<Call>& calls) {
    for (const Call& call : calls) {
      if (runs_.empty() || runs_.back().figure != call.figure)
        runs_.push_back(
            {call.figure,
             call.figure == Figure::pixel ? points_.size() : of_kind(call.figure).size(), 0});
      ++runs_.back().count;
      if (call.figure == Figure::pixel) points_.push_back({call.a, call.b, call.colour});
      else of_kind(call.figure).push_back(call);
    }
  }
  void operator()(Session& session) const {
    for (const Run& run : runs_) {
      if (run.figure == Figure::pixel) {
        for (const Point *p = points_.data() + run.begin, *end = p + run.count; p != end; ++p)
          session.set_pixel(p->x, p->y, p->colour);
        continue;
      }
      const Call* c = of_kind(run.figure).data() + run.begin;
      const Call* const end = c + run.count;
      switch (run.figure) {
        case Figure::pixel: break;
        case Figure::line:
          for (; c != end; ++c) session.draw_line(c->a, c->b, c->c, c->d, c->colour);
          break;
        case Figure::box:
          for (; c != end; ++c) session.draw_box(c->a, c->b, c->c, c->d, c->colour);
          break;
        case Figure::fill:
          for (; c != end; ++c) session.fill_box(c->a, c->b, c->c, c->d, c->colour);
          break;
        case Figure::ellipse:
          for (; c != end; ++c) session.draw_circle(c->a, c->b, c->c, c->colour);
          break;
        case Figure::clear:
          for (; c != end; ++c) session.clear_screen();
          break;
      }
    }
  }

 private:
  struct Run {
    Figure figure;
    std::size_t begin, count;
  };
  struct Point {
    Real x, y;
    std::optional<Real> colour;
  };
  std::vector<Call>& of_kind(Figure figure) { return others_[static_cast<std::size_t>(figure)]; }
  const std::vector<Call>& of_kind(Figure figure) const {
    return others_[static_cast<std::size_t>(figure)];
  }
  std::vector<Run> runs_;
  std::vector<Point> points_;
  std::vector<Call> others_[6];  // by kind
};

// The figures' variants but sixteen's: the limit (its plan made here, before any timing),
// SDL2_gfx and the other peers.
std::vector<Variant> figure_variants(const ModeInfo& mode,
                                     const std::shared_ptr<const std::vector<Op>>& ops,
                                     const std::vector<Call>& calls) {
  auto plan = std::make_shared<const Plan>(plain_plan(mode.width, mode.height, *ops, &calls));
  const int width = mode.width, height = mode.height;
  std::vector<Variant> out{{"limit",
                            [=] {
                              return on_frame(std::make_shared<Frame>(width, height),
                                              [plan](Frame& frame) { plain_draw(frame, *plan); });
                            }},
                           {"sdl2_gfx", [=] {
                              auto screen = std::make_shared<GfxScreen>(width, height);
                              return Batch([screen, ops](std::int64_t iterations) {
                                for (std::int64_t i = 0; i < iterations; ++i) {
                                  screen->replay(*ops);
                                  screen->flush();
                                }
                              });
                            }}};
  for (Variant& peer : peer_variants(mode, ops)) out.push_back(std::move(peer));
  return out;
}

Pictures limit_picture(const ModeInfo& mode, const std::shared_ptr<const std::vector<Op>>& ops,
                       const std::shared_ptr<const std::vector<Call>>& calls) {
  return frame_picture(mode.width, mode.height, [=](Frame& frame) {
    plain_draw(frame, plain_plan(frame.width, frame.height, *ops, calls.get()));
  });
}

// A workload of drawing calls: the services make them, the others draw their figures.
void add_calls(const std::string& workload, int mode_number, std::vector<Call> calls,
               const std::string& label) {
  const ModeInfo& mode = *find_mode(mode_number);
  auto shared_calls = std::make_shared<const std::vector<Call>>(std::move(calls));
  auto ops = std::make_shared<const std::vector<Op>>(to_ops(mode, *shared_calls));
  Checked c{{workload, label, static_cast<std::int64_t>(shared_calls->size()), {}}, {}, {}, {}};
  auto shared_replay = std::make_shared<const Replay>(*shared_calls);
  c.workload.variants.push_back({"sixteen", [=] {
                                   auto m = std::make_shared<Machine>(mode_number);
                                   return Batch([m, shared_replay](std::int64_t iterations) {
                                     for (std::int64_t i = 0; i < iterations; ++i)
                                       (*shared_replay)(m->session);
                                   });
                                 }});
  for (Variant& v : figure_variants(mode, ops, *shared_calls))
    c.workload.variants.push_back(std::move(v));
  c.sixteen = [=] {
    Machine m(mode_number);
    (*shared_replay)(m.session);
    return m.session.screen().image();
  };
  c.limits.emplace_back("limit", limit_picture(mode, ops, shared_calls));
  all.push_back(std::move(c));
}

// A program run as the headless tool runs it, without a trace; beside it the figures it drew.
Checked& add_program(const std::string& name, const std::string& label) {
  auto recording = std::make_shared<const Recording>(record(name));
  const programs::Entry* entry = programs::find(name);
  auto ops = std::shared_ptr<const std::vector<Op>>(recording, &recording->ops);
  Checked c{{name, label, static_cast<std::int64_t>(recording->ops.size()), {}}, {}, {}, recording};
  c.workload.variants.push_back(
      {"sixteen", [entry] {
         const auto keys = memory::parse_key_script("{enter}").keys;
         return Batch([entry, keys](std::int64_t iterations) {
           for (std::int64_t i = 0; i < iterations; ++i) {
             memory::NullDisplay display;
             memory::ScriptKeyboard keyboard(keys);
             memory::VirtualClock clock(start_tick);
             memory::RecordingSpeaker speaker(clock);
             Session session({display, keyboard, clock, speaker});
             std::ostringstream errors;
             benchmark::DoNotOptimize(run_program(entry->routine, session, entry->name, errors));
           }
         });
       }});
  for (Variant& v : figure_variants(*recording->mode, ops, recording->calls))
    c.workload.variants.push_back(std::move(v));
  c.sixteen = [recording] { return recording->picture; };
  c.limits.emplace_back("limit",
                        limit_picture(*recording->mode, ops, {recording, &recording->calls}));
  all.push_back(std::move(c));
  return all.back();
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
          // Whole pixels: the centres of a 10 by 10 grid of cells.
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
  auto services_text = [text](Session& session) {
    session.clear_screen();
    for (int row = 0; row < 23; ++row) session.print_text(text);
  };
  auto plain_lines = [text](Frame& frame) {
    plain_clear(frame);
    for (int row = 1; row <= 23; ++row) plain_text(frame, row, 1, text, 16);
  };
  // " 10000 " to " 10252 ": 11 numbers of 7 cells to a row, 23 rows.
  constexpr int count = 253, per_row = 11;
  auto services_numbers = [](Session& session) {
    session.clear_screen();
    for (int i = 0; i < count; ++i) session.print_number(10000 + i);
  };
  auto plain_numbers = [](Frame& frame) {
    char out[16];
    plain_clear(frame);
    for (int i = 0; i < count; ++i) {
      out[0] = ' ';
      char* end = std::to_chars(out + 1, out + 8, 10000 + i).ptr;
      *end++ = ' ';
      plain_text(frame, 1 + i / per_row, 1 + 7 * (i % per_row),
                 std::string_view(out, static_cast<std::size_t>(end - out)), 16);
    }
  };
  auto gfx_text = [text](GfxScreen& screen) {
    screen.clear();
    for (int row = 1; row <= 23; ++row) screen.text(row, 1, text);
  };
  auto gfx_numbers = [](GfxScreen& screen) {
    char buffer[16];
    screen.clear();
    for (int i = 0; i < count; ++i) {
      std::snprintf(buffer, sizeof buffer, " %d ", 10000 + i);
      screen.text(1 + i / per_row, 1 + 7 * (i % per_row), buffer);
    }
  };
  auto add_one = [](const std::string& name, const std::string& label, std::int64_t items,
                    auto services, auto plain, auto gfx) {
    Checked c{{name, label, items, {}}, {}, {}, {}};
    c.workload.variants = {
        {"sixteen",
         [services] {
           auto m = std::make_shared<Machine>(12);
           return Batch([m, services](std::int64_t iterations) {
             for (std::int64_t i = 0; i < iterations; ++i) services(m->session);
           });
         }},
        {"limit", [plain] { return on_frame(std::make_shared<Frame>(640, 480), plain); }},
        {"sdl2_gfx", [gfx] {
           auto screen = std::make_shared<GfxScreen>(640, 480);
           return Batch([screen, gfx](std::int64_t iterations) {
             for (std::int64_t i = 0; i < iterations; ++i) {
               gfx(*screen);
               screen->flush();
             }
           });
         }}};
    c.sixteen = [services] {
      Machine m(12);
      services(m.session);
      return m.session.screen().image();
    };
    c.limits.emplace_back("limit", frame_picture(640, 480, plain));
    all.push_back(std::move(c));
  };
  add_one("print_text", "clear_screen, 23 lines of 80 characters, mode 12", 23, services_text,
          plain_lines, gfx_text);
  add_one("print_number", "clear_screen, 253 numbers of 5 digits, mode 12", count, services_numbers,
          plain_numbers, gfx_numbers);
}

void add_programs() {
  add_program("rings", "30,000 circles, mode 9");
  add_program("rays", "10,000 lines and 4,999 clears, mode 9");
  // The program's own work, its random numbers, is in the fair limit too.
  Checked& stars = add_program("stars", "5,000 points, mode 7; limit: the stores alone");
  stars.workload.variants.push_back(
      {"fair_limit", [] { return on_frame(std::make_shared<Frame>(320, 200), plain_stars); }});
  stars.limits.emplace_back("fair_limit", frame_picture(320, 200, plain_stars));
  add_program("tiles", "713 tiles, pauses free, mode 12");
  add_program("fan", "129 lines, pauses free, mode 12");
}

// Every limit's picture against the services': any pixel that differs fails the run. The
// peers' own rules give other pixels; how many is said for the record.
bool check() {
  bool same = true;
  for (const Checked& c : all) {
    const Picture expected = c.sixteen();
    for (const auto& [name, picture] : c.limits) {
      const Picture got = picture();
      std::size_t differ = 0;
      for (std::size_t i = 0; i < expected.size(); ++i) differ += got.at(i) != expected[i];
      if (differ != 0) {
        std::fprintf(
            stderr,
            "sixteen_bench: %s: the %s's picture differs from sixteen's in %zu of %zu pixels\n",
            c.workload.name.c_str(), name.c_str(), differ, expected.size());
        same = false;
      }
    }
    if (!c.recording) continue;
    const Recording& recording = *c.recording;
    GfxScreen screen(recording.mode->width, recording.mode->height);
    screen.replay(recording.ops);
    const Picture peer = screen.bytes();
    std::size_t peer_differ = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) peer_differ += peer[i] != expected[i];
    std::fprintf(stderr, "%-6s %6zu figures and clears: limit 0, SDL2_gfx %zu of %zu pixels\n",
                 c.workload.name.c_str(), recording.ops.size(), peer_differ, expected.size());
    check_peers(c.workload.name, recording);
  }
  if (same)
    std::fprintf(stderr, "every limit's picture is sixteen's, pixel for pixel (%zu workloads)\n",
                 all.size());
  return same;
}

// The value of "--NAME=VALUE" in argv, taken out of it.
bool take_option(int& argc, char** argv, const std::string& name, std::string& value) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const std::string prefix = "--" + name;
    if (arg != prefix && arg.substr(0, prefix.size() + 1) != prefix + "=") continue;
    value = arg.size() > prefix.size() ? std::string(arg.substr(prefix.size() + 1)) : "";
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return true;
  }
  return false;
}

}  // namespace

// sixteen_bench [--check] [--rounds[=N] [--only=REGEX] [--no-peers] [--batch_ms=MS]
// [--rounds_out=FILE]] [benchmark options]: --check first compares the pictures and fails if
// a limit's differs; --rounds times in rounds and fails if sixteen beats a limit.
int main(int argc, char** argv) {
  std::string value;
  const bool checking = take_option(argc, argv, "check", value);
  Rounds rounds;
  const bool in_rounds = take_option(argc, argv, "rounds", value);
  if (in_rounds && !value.empty()) rounds.rounds = std::atoi(value.c_str());
  if (take_option(argc, argv, "only", value)) rounds.only = value;
  if (take_option(argc, argv, "no-peers", value)) rounds.peers = false;
  if (take_option(argc, argv, "batch_ms", value))
    rounds.batch_seconds = std::atof(value.c_str()) / 1000;
  if (take_option(argc, argv, "rounds_out", value)) rounds.out = value;
  if (take_option(argc, argv, "slices", value)) rounds.slices = std::atoi(value.c_str());
  if (rounds.rounds < 1 || rounds.slices < 1 || rounds.batch_seconds <= 0) {
    std::fprintf(stderr,
                 "sixteen_bench: --rounds, --slices and --batch_ms need a number above 0\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  add_primitives();
  add_text();
  add_programs();
  if (checking && !check()) return 1;
  std::vector<Workload> workloads;
  workloads.reserve(all.size());
  for (const Checked& c : all) workloads.push_back(c.workload);
  if (in_rounds) return run_rounds(workloads, rounds);
  register_benchmarks(workloads);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
