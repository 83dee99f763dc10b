// The plain-line console: the text screen as lines on a stream and keys from a stream, for
// standard input or output that is no terminal (a pipe, a file, a dumb terminal). Written and
// read through host/io, so a non-blocking descriptor is waited on, not taken for its end.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "services/ports.hpp"

namespace sixteen::lines {

// Keys from a file descriptor, byte by byte (nothing read beyond the key, so a file keeps its
// offset for whoever reads it next): a line end is Enter, DEL or BS is Backspace, ESC is Esc; end
// of file (or an error) is end of input.
class StreamKeyboard : public Keyboard {
 public:
  explicit StreamKeyboard(int fd) : fd_(fd) {}
  Key next_key() override;

 private:
  int fd_;
  bool ended_ = false;
  bool after_return_ = false;
};

// The bytes each code page 866 byte of the grid goes out as.
using Glyphs = std::array<std::string, 256>;

// Writes each line of the text grid to `fd` once the cursor leaves it, and the part of a line
// written so far whenever the program waits, so that a prompt shows before its input. A line
// that changes where it was out already (the typed echo erased) goes out again whole when it
// ends, on a line of its own; on a terminal (`on_terminal`) it is mended instead, backspacing
// over what changed, as long as it fits on one line of the terminal.
class LineDisplay : public Display {
 public:
  // `mid_line`, when given, learns before bytes go out whether they leave a line begun.
  LineDisplay(int fd, Glyphs glyphs, int cursor_row, bool on_terminal = false,
              std::function<void(bool)> mid_line = {})
      : fd_(fd),
        glyphs_(std::move(glyphs)),
        row_(cursor_row),
        on_terminal_(on_terminal),
        mid_line_(std::move(mid_line)) {}
  ~LineDisplay() override;
  LineDisplay(const LineDisplay&) = delete;
  LineDisplay& operator=(const LineDisplay&) = delete;
  void mode_changed(const Screen&) override;
  void frame_changed(const Screen&) override {}
  void text_written(const Screen& screen, int row, int column) override;
  void text_scrolled(const Screen&, int first_row, int last_row) override;
  void cursor_moved(const Screen& screen, int row, int column) override;
  void present(const Screen& screen) override;
  // A key that a terminal's own echo has shown, before the program echoes it at the cursor: a
  // character or the line's end, so that neither goes out twice.
  void typed_shown(const Key& key);
  // Ends the line the cursor stands in, when it has anything, and writes what is left.
  void finish();
  // The same, but what is left is appended to `rest` for the caller to write.
  void finish(std::string& rest);

 private:
  void mend(std::size_t end);
  bool changed() const;
  void write_rest(std::size_t up_to);
  void end_line();
  void flush();
  void tell_mid_line();

  int fd_;
  Glyphs glyphs_;
  std::string out_;          // what is not written to fd_ yet
  int row_;                  // the row being written
  int column_ = 1;           // the cursor's column
  std::string line_;         // its cells so far
  std::size_t written_ = 0;  // how much of it is out
  bool on_terminal_;
  std::string shown_;  // the line's cells as they went out
  std::function<void(bool)> mid_line_;
  bool end_shown_ = false;  // the terminal's echo ended the line
};

}  // namespace sixteen::lines
