#include "tty_screen.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "escapes.hpp"
#include "platform/host/io.hpp"
#include "services/graphics/screen.hpp"
#include "signals.hpp"

namespace sixteen::terminal {

namespace {

constexpr std::size_t flush_at = 4096;

void csi(std::string& out, int count, char final_byte) {
  out += "\x1b[";
  out += std::to_string(count);
  out += final_byte;
}

}  // namespace

TtyScreen::TtyScreen(int fd, Glyphs glyphs, int start_row)
    : fd_(fd),
      glyphs_(std::move(glyphs)),
      row_(start_row),
      cursor_row_(start_row),
      top_(start_row),
      bottom_(start_row),
      pinned_(start_row == rows) {
  measure();
  pinned_ = pinned_ && fits_pinned();
}

TtyScreen::~TtyScreen() {
  std::string rest;
  finish(rest);
  host::write_all(fd_, rest);
}

void TtyScreen::finish(std::string& rest) {
  if (pinned_) {
    unpin();
  } else if (mid_line()) {
    out_ += "\r\n";
    column_ = 1;
    pending_wrap_ = false;
  }
  signals::set_mid_line(false);
  rest += out_;
  out_.clear();
}

void TtyScreen::measure() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0) return;
  if (size.ws_col > 0) width_ = size.ws_col;
  if (size.ws_row > 0) height_ = size.ws_row;
}

int TtyScreen::lines_of(int row) const {
  const int extent = row >= 1 && row <= rows ? extent_[static_cast<std::size_t>(row)] : 0;
  return extent <= width_ ? 1 : (extent + width_ - 1) / width_;
}

int TtyScreen::line_in_row() const { return (pending_wrap_ ? column_ - 2 : column_ - 1) / width_; }

bool TtyScreen::mid_line() const { return pending_wrap_ || (column_ - 1) % width_ != 0; }

bool TtyScreen::move_to(int row, int column) {
  if (row == row_ && column == column_) return true;
  if (pinned_) {
    if (row < top_ || row < 1 || row > rows || line_of(row) < 1) return false;
    cup(out_, line_of(row), column);
    row_ = row;
    column_ = column;
    pending_wrap_ = false;
    return true;
  }
  if (row < top_ || row < 1 || row > rows) return false;
  for (int r = std::max(bottom_ + 1, 1); r <= row; ++r) extent_[static_cast<std::size_t>(r)] = 0;
  // Terminal lines from the cursor's line to the target's.
  const int line_in_target = (column - 1) / width_;
  int lines = line_in_target - line_in_row();
  if (row < row_)
    for (int r = row; r < row_; ++r) lines -= lines_of(r);
  else
    for (int r = row_; r < row; ++r) lines += lines_of(r);
  // The target's line must still be on the terminal: the lowest line written is at most its
  // last, and the cursor may stand above that (Backspace over a row that wrapped).
  int below = lines_of(row_) - 1 - line_in_row();
  for (int r = row_ + 1; r <= bottom_; ++r) below += lines_of(r);
  if (-lines + std::max(below, 0) >= height_) return false;  // scrolled off the top
  // Lines below the last one written are new; the grid has them blank, whatever the terminal
  // showed there.
  const int new_lines = row > bottom_ ? std::min(lines, row - bottom_ + line_in_target) : 0;
  out_ += '\r';
  if (lines < 0) csi(out_, -lines, 'A');
  out_.append(static_cast<std::size_t>(std::max(lines - new_lines, 0)), '\n');
  for (int i = 0; i < new_lines; ++i) out_ += "\n\x1b[K";
  bottom_ = std::max(bottom_, row);
  const int x = (column - 1) % width_;
  if (x > 0) csi(out_, x, 'C');
  row_ = row;
  column_ = column;
  pending_wrap_ = false;
  return true;
}

// Setting the region puts the terminal's cursor at its top left.
void TtyScreen::set_region() {
  out_ += "\x1b[1;";
  out_ += std::to_string(height_ - 1);
  out_ += 'r';
  region_ = true;
  row_ = 0;  // the next move places the cursor
  std::string way_back = "\x1b[r";
  cup(way_back, height_, 1);
  way_back += "\r\n";
  signals::set_way_back(way_back.c_str());
}

// The whole screen scrolls again, and the cursor goes to the start of a line below row 25.
void TtyScreen::unpin() {
  if (region_) {
    out_ += "\x1b[r";
    cup(out_, height_, 1);
    out_ += "\r\n";
    signals::set_way_back("");
  } else if (mid_line()) {
    out_ += "\r\n";
  }
  pinned_ = region_ = false;
  column_ = 1;
  pending_wrap_ = false;
}

void TtyScreen::write_row(int row) {
  cup(out_, line_of(row), 1);
  out_ += "\x1b[K";
  const std::string text = screen_->row_text(row);
  for (char c : text) out_ += glyphs_[static_cast<unsigned char>(c)];
  const int length = static_cast<int>(text.size());
  extent_[static_cast<std::size_t>(row)] = length;
  row_ = row;
  column_ = length + 1;
  pending_wrap_ = length > 0 && length % width_ == 0;
}

void TtyScreen::rewrite_cursor_row() {
  out_ += "\r\x1b[K";
  row_ = top_ = bottom_ = cursor_row_;
  const std::string text = screen_->row_text(row_);
  for (char c : text) out_ += glyphs_[static_cast<unsigned char>(c)];
  const int length = static_cast<int>(text.size());
  extent_[static_cast<std::size_t>(row_)] = length;
  column_ = length + 1;
  pending_wrap_ = length > 0 && length % width_ == 0;
  move_to(cursor_row_, cursor_column_);
}

void TtyScreen::mode_changed(const Screen& screen) {
  screen_ = &screen;
  if (pinned_) unpin();
  if (screen.mode().graphics()) {  // the lines so far show while the picture is up
    flush();
    return;
  }
  // The text screen after a graphics one is cleared; on the terminal it starts on a new line,
  // and what the terminal shows stays.
  if (mid_line()) out_ += "\r\n";
  row_ = cursor_row_ = top_ = bottom_ = 1;
  column_ = cursor_column_ = 1;
  pending_wrap_ = false;
  extent_.fill(0);
  flush();
}

void TtyScreen::text_written(const Screen& screen, int row, int column) {
  screen_ = &screen;
  if (screen.mode().graphics()) return;
  catch_up();
  if (!move_to(row, column)) return;
  out_ += glyphs_[screen.cell(row, column)];
  auto& extent = extent_[static_cast<std::size_t>(row)];
  extent = std::max(extent, column);
  column_ = column + 1;
  pending_wrap_ = column % width_ == 0;
  if (out_.size() >= flush_at) flush();
}

// The rows move up; the terminal's lines stay and take the numbers of the rows above. The new
// last row gets its line when the cursor goes there.
void TtyScreen::text_scrolled(const Screen& screen, int first_row, int last_row) {
  screen_ = &screen;
  if (screen.mode().graphics()) return;
  // Row 25's line below rows that scroll, without a region: a newline cannot keep it, so it is
  // taken for the last of the rows above from here on.
  const bool kept_below = !pinned_ && last_row < rows && bottom_ == rows && move_to(rows, 1);
  const int kept_extent = extent_[static_cast<std::size_t>(rows)];
  for (int r = first_row; r < last_row; ++r)
    extent_[static_cast<std::size_t>(r)] = extent_[static_cast<std::size_t>(r + 1)];
  extent_[static_cast<std::size_t>(last_row)] = 0;
  if (cursor_row_ <= last_row) --cursor_row_;
  if (pinned_) {  // the region scrolls now, and its new last line is the new last row's
    if (!region_) set_region();
    cup(out_, line_of(last_row), 1);
    out_ += '\n';
    row_ = last_row;
    column_ = 1;
    pending_wrap_ = false;
    top_ = top_ <= last_row ? top_ - 1 : last_row;
    return;
  }
  if (kept_below) {
    extent_[static_cast<std::size_t>(last_row - 1)] = kept_extent;
    row_ = top_ = bottom_ = last_row - 1;
    return;
  }
  for (int* row : {&row_, &top_, &bottom_})
    if (*row <= last_row) --*row;
}

void TtyScreen::cursor_moved(const Screen& screen, int row, int column) {
  screen_ = &screen;
  if (screen.mode().graphics()) return;
  cursor_row_ = row;
  cursor_column_ = column;
}

void TtyScreen::present(const Screen& screen) {
  screen_ = &screen;
  if (screen.mode().graphics()) return;
  catch_up();
  move_to(cursor_row_, cursor_column_);
  flush();
}

void TtyScreen::bell() {
  out_ += '\a';
  flush();
}

void TtyScreen::catch_up() {
  const bool resized = resizes_seen_ != signals::resize_count();
  if (resized) {
    resizes_seen_ = signals::resize_count();
    measure();
  }
  const bool resumed = resumes_seen_ != signals::resume_count();
  resumes_seen_ = signals::resume_count();
  if (screen_ == nullptr || screen_->mode().graphics()) return;
  if (resumed) out_.assign("\r\x1b[K");  // what was not written yet is in the rows written now
  if (pinned_ && (resized || resumed) && fits_pinned()) {
    // After a stop the region was given back and the shell wrote below: rows 24 and 25 go on
    // two fresh lines at the foot. After a resize the rows of this program are placed again.
    if (resumed && region_) out_ += "\r\n";
    if (region_) set_region();
    if (resumed) top_ = region_ ? rows - 1 : rows;
    for (int r = std::max(top_, rows + 1 - height_); r <= rows; ++r) write_row(r);
    move_to(cursor_row_, cursor_column_);
    flush();
    return;
  }
  if (pinned_ && (resized || resumed)) {
    unpin();  // the terminal can keep the last row no longer
  } else if (!resumed) {
    return;
  }
  rewrite_cursor_row();
  flush();
}

void TtyScreen::flush() {
  // Told before the bytes go out: a signal that ends the program as soon as its prompt shows
  // must find the line begun, or the shell's prompt would join it.
  signals::set_mid_line(mid_line());
  host::write_all(fd_, out_);  // a terminal that is gone has nothing to show it on
  out_.clear();
}

}  // namespace sixteen::terminal
