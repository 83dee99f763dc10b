// The four ports through which the services reach a machine: display, keyboard, clock, speaker.
//
// The services own every rule; a back end only shows, reads, waits and plays. All calls come from
// the program's thread. A back end implements the four interfaces (one object may implement
// several) and hands them to a Session.
#pragma once

#include <cstdint>
#include <optional>

namespace sixteen {

class Screen;

class Display {
 public:
  virtual ~Display() = default;
  // The screen switched to another mode (a graphics mode, or back to the text screen when the
  // program ends) and has been cleared. `screen` stays valid for the life of the session.
  virtual void mode_changed(const Screen& screen) = 0;
  // Pixels of the graphics screen changed. Called after every drawing call, so it must be cheap:
  // mark the frame dirty, and present from here at most at the display's own rate.
  virtual void frame_changed(const Screen& screen) = 0;
  // A cell of the text grid (text screen or graphics screen) was written, row and column from 1.
  virtual void text_written(const Screen& screen, int row, int column) = 0;
  // Rows first_row..last_row of the text grid moved up by one; last_row is blank now.
  virtual void text_scrolled(const Screen& screen, int first_row, int last_row) = 0;
  // The text cursor moved to (row, column), both from 1.
  virtual void cursor_moved(const Screen& screen, int row, int column) = 0;
  // The program is about to block (pause, input, beep, end): show everything now.
  virtual void present(const Screen& screen) = 0;
};

enum class KeyKind : std::uint8_t { character, backspace, left, escape, enter, other, end_of_input };

struct Key {
  KeyKind kind = KeyKind::other;
  std::uint8_t code = 0;  // the character code for KeyKind::character (32..126)
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key, in the order typed; keys typed before the call are kept (type-ahead). Blocks
  // until a key comes. Once the keyboard has reported end_of_input it reports it for ever.
  virtual Key next_key() = 0;
};

// The tick count runs from 0 at midnight to 1,573,040 just before the next midnight.
inline constexpr std::uint32_t ticks_per_day = 1573041;

class Clock {
 public:
  virtual ~Clock() = default;
  // Ticks since midnight; the count rises 18.20648193359375 times a second and wraps at midnight.
  virtual std::uint32_t ticks() = 0;
  // Blocks, without spinning, until the tick count has changed from its value at the call.
  virtual void wait_for_tick_change() = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Queues a tone; it plays in the background after the tones queued before it.
  virtual void queue_tone(double frequency_hz, double seconds) = 0;
  // Blocks until every queued tone has played.
  virtual void wait_until_drained() = 0;
  // Stops any sound at once and empties the queue.
  virtual void silence() = 0;
};

}  // namespace sixteen
