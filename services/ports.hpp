// The contract between the services and a machine: the four ports (display, keyboard, clock,
// speaker) a back end implements, the platform's request that the program end, and the options
// a back end gives the session at start. The one header a back end includes of the services'
// side; the session itself (services/session.hpp) is none of its business.
//
// The services own every rule; a back end only shows, reads, waits and plays. All calls come from
// the program's thread, and a back end sets the end request from that thread too. A back end
// implements the four interfaces (one object may implement several) and hands them to a Session.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "services/calendar.hpp"

namespace sixteen {

class Screen;

// The platform asks the program to end: the user closed the window or typed Ctrl+C in it, or the
// window can no longer show the screen. The machine owns it; a back end records the request and
// returns promptly from the port call it is in. The session looks at it after each port call
// that can learn of one (frame_changed and present, mode_changed, next_key,
// wait_for_tick_change, wait_until_drained) and ends the program: with the status asked for and
// queued tones silenced, or for a fault as after a service's error: the display restored, the
// line "NAME: MESSAGE", status 1. The first request stands; later ones change nothing.
class EndRequest {
 public:
  // The user ended the program: it ends with `status`.
  void end(int status) {
    if (requested_) return;
    requested_ = true;
    status_ = status;
  }
  // The platform cannot go on: the program ends with `message`, status 1.
  void fault(std::string message) {
    if (requested_) return;
    requested_ = true;
    status_ = 1;
    message_ = std::move(message);
  }
  bool requested() const { return requested_; }
  int status() const { return status_; }
  bool is_fault() const { return !message_.empty(); }
  const std::string& message() const { return message_; }

 private:
  bool requested_ = false;  // read after every drawing call: kept first and plain
  int status_ = 0;
  std::string message_;
};

class Display {
 public:
  virtual ~Display() = default;
  // The screen switched to another mode (a graphics mode, or back to the text screen when the
  // program ends) and has been cleared. `screen` stays valid for the life of the session. A
  // display that cannot show the new mode records a fault and returns.
  virtual void mode_changed(const Screen& screen) = 0;
  // Pixels of the graphics screen changed. Called after every drawing call, or after every few
  // of them while nothing observes the calls, and always before any other call of the display
  // that follows a change; it must be cheap: mark the frame dirty, and present from here at
  // most at the display's own rate. It may learn of an end request (a window's events are
  // handled here), record it and return.
  virtual void frame_changed(const Screen& screen) = 0;
  // A cell of the text grid (text screen or graphics screen) was written, row and column from 1.
  virtual void text_written(const Screen& screen, int row, int column) = 0;
  // Cells first_column..last_column of a row were written, left to right: a text's run on one
  // row, told once. By default each cell is told as text_written.
  virtual void text_run_written(const Screen& screen, int row, int first_column, int last_column) {
    for (int column = first_column; column <= last_column; ++column)
      text_written(screen, row, column);
  }
  // Rows first_row..last_row of the text grid moved up by one; last_row is blank now.
  virtual void text_scrolled(const Screen& screen, int first_row, int last_row) = 0;
  // The text cursor moved to (row, column), both from 1.
  virtual void cursor_moved(const Screen& screen, int row, int column) = 0;
  // The program is about to block (pause, input, beep, end): show everything now. May learn of
  // an end request, as frame_changed.
  virtual void present(const Screen& screen) = 0;
};

// end_of_input: the keys have run out (a script's end, standard input closed, the terminal hung
// up). end_of_file: the terminal's end-of-file character (Ctrl+D) was typed; the line editor
// decides what it means.
enum class KeyKind : std::uint8_t {
  character,
  backspace,
  left,
  escape,
  enter,
  other,
  end_of_input,
  end_of_file
};

struct Key {
  KeyKind kind = KeyKind::other;
  std::uint8_t code = 0;  // the character code for KeyKind::character (32..126)
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key, in the order typed; keys typed before the call are kept (type-ahead). Blocks
  // until a key comes, or until an end request is recorded: then it returns at once with a key
  // of no meaning. Keys the editor has no use for (Alt or Ctrl with a key, keys beyond ASCII)
  // come as KeyKind::other. Once the keyboard has reported end_of_input it reports it for ever.
  virtual Key next_key() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Ticks since midnight, as services/calendar.hpp counts them: from 0 to 1,573,040 just before
  // the next midnight, where the count wraps to 0.
  virtual std::uint32_t ticks() = 0;
  // Blocks, without spinning, until the tick count has changed from its value at the call, or
  // until an end request is recorded while it waits.
  virtual void wait_for_tick_change() = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Queues a tone; it plays in the background after the tones queued before it.
  virtual void queue_tone(double frequency_hz, double seconds) = 0;
  // Blocks until every queued tone has played, or until an end request is recorded.
  virtual void wait_until_drained() = 0;
  // Stops any sound at once and empties the queue.
  virtual void silence() = 0;
};

struct Ports {
  Display& display;
  Keyboard& keyboard;
  Clock& clock;
  Speaker& speaker;
  // Where the platform records that the program must end; none on a machine that never asks.
  const EndRequest* end = nullptr;
};

// What a back end tells the session at start.
struct SessionOptions {
  int cursor_row = 1;  // where the console's cursor stands when the program starts
  int cursor_column = 1;
};

}  // namespace sixteen
