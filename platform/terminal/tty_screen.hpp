// The text screen drawn on the user's terminal, below what the terminal showed at start.
//
// The row of the session's cursor is the terminal's current line, the rows above it the lines
// above, as far as this program wrote them and they are still on the terminal; a scroll of the
// text grid is a newline. Rows wrap at 80 columns as the grid's do; on a terminal narrower than
// that a row takes several of its lines, which is counted when the cursor goes back over them.
// Output is buffered and written when the program blocks.
//
// Started on row 25, the terminal's cursor is on its last line, and row 25 stays there while
// rows 1-24 scroll above it: at the first scroll the lines above the last become a scrolling
// region, rows are placed by their line (row 24 on the last line but one), and every way out
// gives the whole screen back to scrolling, with the cursor on a line below row 25. This needs
// rows of one line each (80 columns or more) and at least two lines above the last; the console
// starts on row 25 only then. A resize that leaves less, or a graphics screen, ends it.
#pragma once

#include <array>
#include <string>

#include "charset.hpp"
#include "services/ports.hpp"

namespace sixteen::terminal {

class TtyScreen : public Display {
 public:
  TtyScreen(int fd, Glyphs glyphs, int start_row);
  // Writes what is left and ends the line the cursor stands in, so that the shell starts on a
  // line of its own.
  ~TtyScreen() override;
  // The same, but what is left is appended to `rest` for the caller to write.
  void finish(std::string& rest);
  TtyScreen(const TtyScreen&) = delete;
  TtyScreen& operator=(const TtyScreen&) = delete;

  // Only the text screen is shown; a graphics screen leaves the terminal as it is, and the text
  // screen that follows it starts on the line below.
  void mode_changed(const Screen& screen) override;
  void frame_changed(const Screen&) override {}
  void text_written(const Screen& screen, int row, int column) override;
  void text_scrolled(const Screen& screen, int first_row, int last_row) override;
  void cursor_moved(const Screen& screen, int row, int column) override;
  void present(const Screen& screen) override;

  void bell();
  // After the program was continued from a suspend, the shell has written below the program's
  // lines: the cursor's row is written again on the terminal's current line.
  void catch_up();
  // Writes out what is buffered.
  void flush();

 private:
  static constexpr int rows = 25;

  bool move_to(int row, int column);
  int line_of(int row) const { return height_ - rows + row; }
  bool fits_pinned() const { return width_ >= 80 && height_ >= 3; }
  void set_region();
  void unpin();
  void write_row(int row);
  void rewrite_cursor_row();
  int lines_of(int row) const;
  int line_in_row() const;
  bool mid_line() const;
  void measure();

  int fd_;
  Glyphs glyphs_;
  const Screen* screen_ = nullptr;
  int width_ = 80, height_ = 24;  // the terminal's
  // Where the terminal's cursor stands, as the cell of the grid the next glyph goes to; the
  // column is 81 after a glyph in column 80. pending_wrap_: the terminal's cursor waits at its
  // last column, and the next glyph goes to the start of its next line.
  int row_, column_ = 1;
  bool pending_wrap_ = false;
  int cursor_row_, cursor_column_ = 1;  // the session's cursor
  // Rows top_..bottom_ are on terminal lines that this program wrote; rows below have no line
  // yet, rows above are not on the terminal (or not ours).
  int top_, bottom_;
  // pinned_: row 25 is on the terminal's last line; region_: the lines above it are a
  // scrolling region now.
  bool pinned_, region_ = false;
  std::array<int, rows + 1> extent_{};  // per row: the last column written on its line
  std::string out_;
  unsigned resizes_seen_ = 0, resumes_seen_ = 0;
};

}  // namespace sixteen::terminal
