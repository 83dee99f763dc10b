// The session: the one object that owns the screen, the text cursor, the keyboard, the clock,
// the speaker and the random state for the life of a program, and offers the services the
// programs call, and turns the platform's request to end into the program's end. Graphics
// services are in graphics/graphics.cpp, console services in console/console.cpp; the ports it
// talks to are in ports.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/random.hpp"
#include "graphics/screen.hpp"
#include "graphics/whole.hpp"
#include "ports.hpp"
#include "real.hpp"

namespace sixteen {

class Session;

// Thrown to end the program with a status: by end_program, by input_number once the keyboard
// has reached end of input, and when the platform asks the program to end. Not a std::exception, so
// nothing catches it by accident.
struct ProgramExit {
  int status;
};

// A service was called outside its range (a fault of the calling program), or the platform
// cannot go on.
class ServiceError {
 public:
  explicit ServiceError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// One service call as the service received it.
struct CallRecord {
  std::uint32_t tick;        // the clock's tick count when the call began
  std::string_view service;  // the service's name
  std::string arguments;     // as the trace writes them, each preceded by a blank
  std::optional<Real> result;
};

// "TICK SERVICE ARGUMENTS[ = RESULT]"
std::string trace_line(const CallRecord& record);
// The shortest decimal that reads back as the same single-precision value.
std::string format_real(Real value);

class CallObserver {
 public:
  virtual ~CallObserver() = default;
  // Call number `number` (from 1) begins; the screen is as the call finds it.
  virtual void call_begins(std::uint64_t number, const Session& session) = 0;
  // The call returned, or it ended the program.
  virtual void call_ended(const CallRecord& record) = 0;
  // The program is ending; the screen is as the program left it, before it is restored.
  virtual void program_ending(const Session& session) = 0;
  // Whether call_ended needs the record's argument text, most of an observed call's cost;
  // asked once, when the observer is set. Without it the text is empty.
  virtual bool wants_arguments() const { return true; }
};

class Session {
 public:
  explicit Session(Ports ports, SessionOptions options = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Graphics screen services.
  void set_screen_mode(Real mode);
  void clear_screen();
  // Inline for a program's loops of points and short lines, which would otherwise spend more on
  // the call than on the pixels; a traced call, an error and a line off the screen are made out
  // of line.
  void set_pixel(Real x, Real y, std::optional<Real> colour = std::nullopt) {
    if (!direct_drawing_) [[unlikely]]
      return traced_set_pixel(x, y, colour);
    ++calls_;
    screen_.set_pixel(nearest_whole(x.stored()), nearest_whole(y.stored()), colour_index(colour));
    graphics_changed();
  }
  void draw_line(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour = std::nullopt) {
    if (!direct_drawing_) [[unlikely]]
      return traced_draw_line(x1, y1, x2, y2, colour);
    ++calls_;
    const long long ax = nearest_whole(x1.stored()), ay = nearest_whole(y1.stored());
    const long long bx = nearest_whole(x2.stored()), by = nearest_whole(y2.stored());
    if (!screen_.on_screen(ax, ay) || !screen_.on_screen(bx, by)) [[unlikely]]
      return draw_any_line(x1, y1, x2, y2, colour);
    screen_.draw_segment(ax, ay, bx, by, colour_index(colour));
    graphics_changed();
  }
  void draw_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour = std::nullopt);
  void fill_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour = std::nullopt);
  void draw_circle(Real x, Real y, Real radius, std::optional<Real> colour = std::nullopt);

  // Console, clock, sound and random services. Texts are code page 866 bytes.
  void print_text(std::string_view text);
  void print_number(Real value);
  void end_line();
  Real input_number(std::string_view prompt);
  void pause(Real seconds);
  void beep(Real count);
  Real clock_seconds();
  // Inline for a program's loops of random figures; an observed call is made out of line.
  Real random_unit() {
    if (observer_ != nullptr) [[unlikely]]
      return traced_random_unit();
    ++calls_;
    return random_.next_unit();
  }
  void seed_random(Real seed);
  [[noreturn]] void end_program();

  // For runners, tools and tests.
  const Screen& screen() const { return screen_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  void set_observer(CallObserver* observer) {
    observer_ = observer;
    observer_wants_arguments_ = observer != nullptr && observer->wants_arguments();
    if (drawings_before_report_ != drawings_per_report_) report_drawings();
    drawings_per_report_ = drawings_before_report_ =
        observer != nullptr ? 1 : drawings_between_reports;
    mode_or_observer_changed();
  }
  // Ends the program as end_program does, without a call of it: for a routine that returns.
  // After the platform asked for the end, it ends with the status asked, tones silenced.
  [[noreturn]] void finish(int status);
  // Ends the program after a fault: the display is restored, nothing is awaited.
  void abandon();

 private:
  class Traced;
  friend class Traced;

  void require_graphics(std::string_view service) const;
  // The drawing calls' one test on their way in: no observer, and a graphics screen.
  void mode_or_observer_changed() {
    direct_drawing_ = observer_ == nullptr && screen_.mode().graphics();
  }
  void traced_clear_screen();
  void clear_figure();
  void traced_set_pixel(Real x, Real y, std::optional<Real> colour);
  void traced_draw_line(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour);
  Real traced_random_unit();
  // After the call's checks: a line anywhere, NaN ends drawing nothing.
  void draw_any_line(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour);
  void traced_draw_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour);
  void traced_fill_box(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour);
  void traced_draw_circle(Real x, Real y, Real radius, std::optional<Real> colour);
  // The figures after their call's checks; NaN anywhere draws nothing.
  void box_figure(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour);
  void fill_figure(Real x1, Real y1, Real x2, Real y2, std::optional<Real> colour);
  void circle_figure(Real x, Real y, Real radius, std::optional<Real> colour);
  // Unobserved, drawing calls are reported to the display in batches: a report is a virtual
  // call, which would cost a small figure more than its drawing. Observed, each call is, so that
  // the call which learns of an end request is the very one whose report learnt of it.
  static constexpr int drawings_between_reports = 16;
  // Only a port call can bring an end request: a drawing that makes none needs no look at it.
  void graphics_changed() {
    if (--drawings_before_report_ == 0) [[unlikely]]
      report_drawings_and_look();
  }
  // Out of line, so that a small drawing call needs no frame of its own to make it.
  [[gnu::noinline]] void report_drawings_and_look() {
    report_drawings();
    end_if_asked();
  }
  void report_drawings() {
    drawings_before_report_ = drawings_per_report_;
    ports_.display.frame_changed(screen_);
  }
  // The display, told first of the drawing it has not been told of; an end learnt from that
  // ends the program before the display is asked for more, unless it is ending already.
  Display& display() {
    if (drawings_before_report_ != drawings_per_report_) [[unlikely]] {
      report_drawings();
      if (!ending_) end_if_asked();
    }
    return ports_.display;
  }
  // After each port call that can learn of the platform's end request: one load when none came.
  void end_if_asked() {
    if (end_->requested()) [[unlikely]]
      end_as_asked();
  }
  [[noreturn, gnu::cold]] void end_as_asked();
  void traced_print_text(std::string_view text);
  void traced_pause(Real seconds);
  // pause's checks and wait.
  void wait(Real seconds);
  void write_run(std::string_view run);
  void write_char(std::uint8_t code);
  void new_line();
  void write_text(std::string_view text);
  void move_cursor(int row, int column);
  bool edit_line(std::string& line);
  void restore_display();

  Ports ports_;
  EndRequest never_;  // for ports that bring no end request of their own
  const EndRequest* end_;
  Screen screen_;
  int cursor_row_, cursor_column_;
  RandomSequence random_;
  bool keyboard_ended_ = false;
  bool ending_ = false;
  CallObserver* observer_ = nullptr;
  bool direct_drawing_ = false;
  bool observer_wants_arguments_ = false;
  std::uint64_t calls_ = 0;
  int drawings_per_report_ = drawings_between_reports;
  int drawings_before_report_ = drawings_between_reports;
  // Cells of the line being edited, so that Backspace finds them after the grid scrolled.
  std::vector<std::pair<int, int>> edit_cells_;
};

}  // namespace sixteen
