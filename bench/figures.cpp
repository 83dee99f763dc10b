/*
 * Turns one program's run into a list of drawing calls, converts those calls to whole-pixel
 * figures and can play them back on a session. To record, the program is run twice with a Recorder
 * watching the session: the first run collects the calls and finds the number of the last one that
 * draws, the second copies the screen as the call after that one begins. Both runs must make the
 * same calls in the same order, which is why they get the same scripted key and a virtual clock
 * set to the same tick.
 */
#include "figures.hpp"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/memory/memory.hpp"
#include "programs/programs.hpp"

namespace sixteen::bench {

namespace {

// The whole pixel the services round a coordinate to: the nearest, halves to the even one.
int whole_pixel(Real value) {
  // In the default rounding mode 2.5 becomes 2, 3.5 becomes 4 and -0.6 becomes -1.
  return static_cast<int>(std::nearbyint(static_cast<long double>(value)));
}

// The colour a drawing call uses: rounded, modulo 16; 15 when none is given.
std::uint8_t colour_number(const std::optional<Real>& value) {
  if (!value) return 15;
  const auto c = static_cast<long long>(std::nearbyint(static_cast<long double>(*value)));
  // The % operator keeps the sign of a negative number, so 16 is added before the second modulo:
  // -1 gives -1, then 15, and 100001 gives 1.
  return static_cast<std::uint8_t>(((c % 16) + 16) % 16);
}

// draw_circle's radii in `mode`: the mode's aspect shortens one of them.
void circle_radii(const ModeInfo& mode, Real radius, int& rx, int& ry) {
  // A negative radius counts as its absolute value, and neither result falls below 1, so a radius
  // of 0.2 still gives a figure. An aspect below 1 shortens the vertical radius and one above 1
  // the horizontal: with 0.5, a radius of 30 would give 30 by 15.
  const long double r = std::fabs(static_cast<long double>(radius));
  const long double a = mode.circle_aspect;
  auto rounded = [](long double v) { return static_cast<int>(std::fmax(1.0L, std::nearbyint(v))); };
  rx = rounded(a < 1 ? r : r / a);
  ry = rounded(a < 1 ? r * a : r);
}

// The trace's arguments back as numbers; "-" (no colour) is empty.
std::vector<std::optional<Real>> numbers_of(const std::string& arguments) {
  // An empty entry keeps its place in the list, so the caller can pick arguments by position.
  std::vector<std::optional<Real>> out;
  std::istringstream in(arguments);
  std::string word;
  while (in >> word)
    out.push_back(word == "-" ? std::nullopt
                              : std::optional<Real>(std::strtof(word.c_str(), nullptr)));
  return out;
}

class Recorder : public CallObserver {
 public:
  explicit Recorder(Recording& out, std::uint64_t shot_before = 0)
      : out_(out), shot_before_(shot_before) {}

  void call_begins(std::uint64_t number, const Session& session) override {
    // Numbers are compared with the count kept in call_ended, so the copy shows the screen after
    // the first shot_before_ - 1 calls. If no call has that number, the picture stays empty.
    if (number == shot_before_) out_.picture = session.screen().image();
  }

  void call_ended(const CallRecord& record) override {
    ++out_.service_calls;
    const std::string_view s = record.service;
    const auto n = numbers_of(record.arguments);
    if (s == "set_screen_mode") {
      out_.mode = find_mode(static_cast<int>(std::nearbyint(*n[0])));
      // A mode change is kept as a clear. Clears are pushed directly and not through add, so they
      // never move the end of the list that finish keeps.
      calls_.push_back({Figure::clear, 0, 0, 0, 0, {}});
    } else if (s == "clear_screen") {
      calls_.push_back({Figure::clear, 0, 0, 0, 0, {}});
    } else if (s == "set_pixel") {
      add({Figure::pixel, *n[0], *n[1], 0, 0, n[2]});
    } else if (s == "draw_line") {
      add({Figure::line, *n[0], *n[1], *n[2], *n[3], n[4]});
    } else if (s == "draw_box") {
      add({Figure::box, *n[0], *n[1], *n[2], *n[3], n[4]});
    } else if (s == "fill_box") {
      add({Figure::fill, *n[0], *n[1], *n[2], *n[3], n[4]});
    } else if (s == "draw_circle") {
      add({Figure::ellipse, *n[0], *n[1], *n[2], 0, n[3]});
    }
  }

  void program_ending(const Session&) override {}

  // The calls up to the last figure: the clears after it draw nothing that stays.
  void finish() {
    calls_.resize(drawn_);
    // The mode is dereferenced here, so the run must have called set_screen_mode. Ops are made
    // before the calls are moved away.
    out_.ops = to_ops(*out_.mode, calls_);
    out_.calls = std::move(calls_);
  }
  std::uint64_t last_drawing() const { return last_drawing_; }

 private:
  void add(const Call& call) {
    calls_.push_back(call);
    drawn_ = calls_.size();
    // call_ended has already counted this call, so the first call of a run has number 1.
    last_drawing_ = out_.service_calls;
  }

  Recording& out_;
  std::uint64_t shot_before_;
  std::vector<Call> calls_;
  std::size_t drawn_ = 0;
  std::uint64_t last_drawing_ = 0;
};

void run(std::string_view program, CallObserver& observer) {
  const programs::Entry* entry = programs::find(program);
  if (entry == nullptr) throw std::runtime_error("no program " + std::string(program));
  memory::NullDisplay display;
  memory::ScriptKeyboard keyboard(memory::parse_key_script("{enter}").keys);
  memory::VirtualClock clock(start_tick);
  memory::RecordingSpeaker speaker(clock);
  Session session({display, keyboard, clock, speaker});
  session.set_observer(&observer);
  std::ostringstream errors;
  if (run_program(entry->routine, session, entry->name, errors) != 0)
    throw std::runtime_error(errors.str());
}

}  // namespace

Op to_op(const ModeInfo& mode, const Call& call) {
  Op op{call.figure,         whole_pixel(call.a), whole_pixel(call.b),
        whole_pixel(call.c), whole_pixel(call.d), colour_number(call.colour)};
  // The generic rounding above put the raw radius in c and 0 in d; both are replaced by the radii
  // with the aspect applied.
  if (call.figure == Figure::ellipse) circle_radii(mode, call.c, op.c, op.d);
  // A clear carries no colour, which colour_number would have turned into 15.
  if (call.figure == Figure::clear) op.colour = 0;
  return op;
}

std::vector<Op> to_ops(const ModeInfo& mode, const std::vector<Call>& calls) {
  std::vector<Op> ops;
  ops.reserve(calls.size());
  for (const Call& call : calls) ops.push_back(to_op(mode, call));
  return ops;
}

void replay(Session& session, const std::vector<Call>& calls) {
  for (const Call& call : calls) {
    // Coordinates and colour go on unrounded, so the session does its own rounding, aspect and
    // colour wrapping.
    const std::optional<Real> colour = call.colour;
    switch (call.figure) {
      case Figure::pixel: session.set_pixel(call.a, call.b, colour); break;
      case Figure::line: session.draw_line(call.a, call.b, call.c, call.d, colour); break;
      case Figure::box: session.draw_box(call.a, call.b, call.c, call.d, colour); break;
      case Figure::fill: session.fill_box(call.a, call.b, call.c, call.d, colour); break;
      case Figure::ellipse: session.draw_circle(call.a, call.b, call.c, colour); break;
      case Figure::clear: session.clear_screen(); break;
    }
  }
}

Recording record(std::string_view program) {
  Recording first;
  Recorder counting(first);
  run(program, counting);
  counting.finish();
  // Again, for the picture as the last figure left it.
  Recording second;
  // The second run repeats the first only to take the picture; the calls it collects are dropped.
  Recorder shooting(second, counting.last_drawing() + 1);
  run(program, shooting);
  first.picture = std::move(second.picture);
  return first;
}

}  // namespace sixteen::bench
