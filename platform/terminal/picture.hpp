// Graphics screens drawn in the terminal, for when no window can be opened.
//
// The frame goes to the terminal's alternate screen through libchafa: the terminal's pixel
// graphics where it says it has them when asked, or chafa knows them from TERM (and the cell
// size is known), else block symbols in the most colours the terminal has, fitted to the
// terminal in the mode's 4:3 shape; or as SIXTEEN_PICTURE and SIXTEEN_COLOURS force. The text
// row last written stands as real text in the line under the picture, where the terminal's
// cursor shows while the program reads a line.
//
// Presentation is lazy: a frame is rendered on a thread of its own, at most about 30 a second,
// and the next one only once the terminal has taken the last, so a slow terminal slows the
// picture, never the program. Of symbols only the cells that changed are sent, of kitty images
// only the tiles that changed. The program hands the bytes to the output queue whenever a service
// is called or it waits (poll_set and pump), and never waits for the terminal to take them.
//
// The pieces: picture_model (layout, reduction, colours; pure), renderer and kitty_images (the
// bytes of a frame), render_thread, output_queue, and this file, the Display port.
#pragma once

#include <poll.h>
#include <time.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "charset.hpp"
#include "output_queue.hpp"
#include "picture_model.hpp"
#include "query.hpp"
#include "services/ports.hpp"

namespace sixteen::terminal {

class Picture : public Display {
 public:
  // The smallest terminal a picture is drawn on.
  static constexpr int least_columns = terminal::least_columns, least_rows = terminal::least_rows;

  // Switches the terminal on `fd`, written through `out`, to its alternate screen, calling
  // `ready` just before, once the picture can be shown (what it writes stays on the main
  // screen). Null, with the reason, when the terminal cannot show a picture: too small, or no
  // colours known. The format is the one `settings` ask for, else the best of what the terminal
  // `answers` it has and what TERM tells.
  static std::unique_ptr<Picture> open(int fd, OutputQueue& out, const Glyphs& glyphs,
                                       const PictureSettings& settings,
                                       const TerminalAnswers& answers, std::string& why_not,
                                       const std::function<void()>& ready);
  // Leaves the alternate screen: the terminal shows again what it showed before. Within a few
  // hundred ms on a terminal that has stopped reading, which then gets only the way back.
  ~Picture() override;

  void mode_changed(const Screen& screen) override;
  void frame_changed(const Screen& screen) override;
  void text_written(const Screen& screen, int row, int column) override;
  void text_run_written(const Screen& screen, int row, int, int) override {
    text_written(screen, row, 0);
  }
  void text_scrolled(const Screen& screen, int first_row, int last_row) override;
  void cursor_moved(const Screen& screen, int row, int column) override;
  void present(const Screen& screen) override;

  // For a wait of the program: fills `fds` (room for two) with what the picture waits on and
  // returns their number; lowers `due_ns` (monotonic) to when it next has work of its own.
  int poll_set(pollfd* fds, long long& due_ns);
  // After such a wait (or at any time): sends what the terminal takes, starts the next frame
  // when it is due, fits the picture again after a resize or a resume.
  void pump();
  // Waits until the monotonic time `deadline`, keeping the picture going.
  void wait_until(const timespec& deadline);

  // For tests: `hook` is called on the rendering thread before each frame.
  static void set_render_hook(void (*hook)());

  struct State;

 private:
  explicit Picture(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace sixteen::terminal
