// The browser back end: the four ports on the page of web/, for the WebAssembly build only. The
// screen is painted into the page's canvas, keys come from its key events, waits sleep in the
// browser's event loop (through ASYNCIFY) and tones go to Web Audio. Its JavaScript half, the
// bridge (bridge.js), holds the other half of each call; the names it answers are in
// browser.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "services/ports.hpp"

namespace sixteen::web {

class Browser final : public Display, public Keyboard, public Clock, public Speaker {
 public:
  // Ticks from the time of day, or from `start_tick` at the start when one is given.
  Browser(EndRequest& end, std::optional<std::uint32_t> start_tick);

  void mode_changed(const Screen& screen) override;
  void frame_changed(const Screen& screen) override;
  void text_written(const Screen& screen, int row, int column) override;
  void text_run_written(const Screen& screen, int row, int, int) override {
    text_written(screen, row, 0);
  }
  void text_scrolled(const Screen& screen, int first_row, int last_row) override;
  void cursor_moved(const Screen& screen, int row, int column) override;
  void present(const Screen& screen) override;

  Key next_key() override;

  std::uint32_t ticks() override;
  void wait_for_tick_change() override;

  void queue_tone(double frequency_hz, double seconds) override;
  void wait_until_drained() override;
  void silence() override;

  // Whether the canvas still holds a picture of a graphics screen the end has taken back to the
  // start-up text screen, unpainted.
  bool picture_left() const;

 private:
  void paint(const Screen& screen, bool with_cursor);
  // The frame of colour indices in the canvas's pixels, valid until the next call.
  const std::uint32_t* to_canvas(std::span<const std::uint8_t> indices);
  // Lets the browser paint and handle events; learns of the page's request to stop.
  void yield();
  void learn_of_stop();
  long double seconds() const;
  long long tick_index() const;

  EndRequest& end_;
  long double start_seconds_;  // since local midnight, when start_ms_ was read
  double start_ms_;
  bool dirty_ = true;
  unsigned calls_since_check_ = 0;
  double last_yield_ms_;
  long long ticks_waited_ = 0;  // tick boundaries passed in waits and presents: the run's timing
  // Boundaries a late wake slept past that the next waits pass at once, without giving the page
  // its turn: the clock shows the time that much behind until they have. Dropped whenever the
  // page has its turn, so that a lag is made up only before the page runs again.
  long long behind_ = 0;
  int cursor_row_ = 1, cursor_column_ = 1;
  const Screen* screen_ = nullptr;
  bool painted_graphics_ = false;
  std::vector<std::uint8_t> frame_;              // colour indices as painted
  std::array<std::uint64_t, 256> canvas_pairs_;  // two pixels of colours in the canvas's words
  std::unique_ptr<std::uint32_t[]> colours_;     // the frame painted, in the canvas's pixels
  std::size_t colours_count_ = 0;
  std::string text_;  // the text screen's lines as last given to the page
};

}  // namespace sixteen::web
