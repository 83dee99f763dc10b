#include "lines.hpp"

#include <algorithm>

#include "platform/host/io.hpp"
#include "services/graphics/screen.hpp"

namespace sixteen::lines {

namespace {

// Bytes gathered before they go out even while the program does not wait.
constexpr std::size_t flush_at = 8192;

}  // namespace

Key StreamKeyboard::next_key() {
  while (!ended_) {
    unsigned char byte = 0;
    const host::Read read = host::read_some(fd_, {&byte, 1});
    if (read.bytes == 0) {
      ended_ = true;
      break;
    }
    // A CR LF pair is one Enter.
    const bool after_return = after_return_;
    after_return_ = byte == '\r';
    if (byte == '\n' && after_return) continue;
    if (byte == '\r' || byte == '\n') return {KeyKind::enter, 0};
    if (byte == 0x7F || byte == 0x08) return {KeyKind::backspace, 0};
    if (byte == 0x1B) return {KeyKind::escape, 0};
    if (byte >= 32 && byte <= 126) return {KeyKind::character, byte};
    return {KeyKind::other, 0};
  }
  return {KeyKind::end_of_input, 0};
}

LineDisplay::~LineDisplay() { finish(); }

void LineDisplay::finish() {
  std::string rest;
  finish(rest);
  host::write_all(fd_, rest);
}

void LineDisplay::finish(std::string& rest) {
  if (line_.find_first_not_of(' ') != std::string::npos) {
    end_line();
    line_.assign(line_.size(), ' ');
    written_ = 0;
    shown_.clear();
  }
  tell_mid_line();
  rest += out_;
  out_.clear();
}

void LineDisplay::flush() {
  tell_mid_line();
  // A stream that is gone takes nothing more; the program goes on without it.
  host::write_all(fd_, out_);
  out_.clear();
}

// Told before the bytes go out: whether they leave a line begun.
void LineDisplay::tell_mid_line() {
  if (mid_line_ && !out_.empty()) mid_line_(out_.back() != '\n');
}

void LineDisplay::write_rest(std::size_t up_to) {
  std::size_t end = std::min(up_to, line_.size());
  if (up_to >= line_.size()) {  // the whole line: trailing blanks are not written
    const auto last = line_.find_last_not_of(' ');
    end = last == std::string::npos ? 0 : last + 1;
  }
  if (on_terminal_) return mend(end);
  if (changed()) return;  // what is out is wrong now: the line waits for its end
  for (std::size_t i = written_; i < end; ++i)
    out_ += glyphs_[static_cast<unsigned char>(line_[i])];
  if (end > written_) shown_.append(line_, written_, end - written_);
  written_ = std::max(written_, end);
  if (out_.size() >= flush_at) flush();
}

// Back over what changed, then the cells from there; blanks over what is no longer there.
void LineDisplay::mend(std::size_t end) {
  const std::string_view now = std::string_view(line_).substr(0, end);
  std::size_t same = 0;
  while (same < now.size() && same < shown_.size() && now[same] == shown_[same]) ++same;
  out_.append(shown_.size() - same, '\b');
  for (std::size_t i = same; i < now.size(); ++i)
    out_ += glyphs_[static_cast<unsigned char>(now[i])];
  if (shown_.size() > now.size()) {
    out_.append(shown_.size() - now.size(), ' ');
    out_.append(shown_.size() - now.size(), '\b');
  }
  shown_ = now;
  written_ = end;
  if (out_.size() >= flush_at) flush();
}

bool LineDisplay::changed() const { return line_.compare(0, shown_.size(), shown_) != 0; }

void LineDisplay::typed_shown(const Key& key) {
  if (key.kind == KeyKind::enter) {
    end_shown_ = true;
    return;
  }
  // Taken as out where the program is to echo it; an echo elsewhere shows as a changed line.
  if (key.kind != KeyKind::character || on_terminal_ || changed() ||
      written_ != static_cast<std::size_t>(column_ - 1) || written_ >= line_.size())
    return;
  shown_ += static_cast<char>(key.code);
  ++written_;
}

void LineDisplay::end_line() {
  if (!on_terminal_ && changed()) {  // a stream cannot take it back: the line again, whole
    out_ += '\n';
    written_ = 0;
    shown_.clear();
  }
  write_rest(line_.size());
  if (!end_shown_) out_ += '\n';
  end_shown_ = false;
  shown_.clear();
}

void LineDisplay::mode_changed(const Screen& screen) {
  if (line_.find_first_not_of(' ') != std::string::npos) end_line();
  // A graphics screen is presented elsewhere, so the lines so far go out now, not at the end.
  flush();
  row_ = 1;
  line_.assign(static_cast<std::size_t>(screen.mode().columns), ' ');
  written_ = 0;
  shown_.clear();
}

void LineDisplay::text_written(const Screen& screen, int row, int column) {
  if (row != row_) return;
  if (line_.size() != static_cast<std::size_t>(screen.mode().columns))
    line_.resize(static_cast<std::size_t>(screen.mode().columns), ' ');
  line_[static_cast<std::size_t>(column - 1)] = static_cast<char>(screen.cell(row, column));
}

void LineDisplay::text_scrolled(const Screen&, int first_row, int last_row) {
  if (row_ >= first_row && row_ <= last_row) --row_;
}

void LineDisplay::cursor_moved(const Screen& screen, int row, int column) {
  column_ = column;
  if (row == row_) return;
  // A row ended is a line, an empty one too; an empty row left upwards (the screen cleared, the
  // cursor put back) is none.
  if (row > row_ || written_ > 0 || line_.find_first_not_of(' ') != std::string::npos) end_line();
  row_ = row;
  line_ = screen.row_text(row);
  line_.resize(static_cast<std::size_t>(screen.mode().columns), ' ');
  written_ = 0;
}

void LineDisplay::present(const Screen&) {
  write_rest(static_cast<std::size_t>(column_ - 1));
  flush();
}

}  // namespace sixteen::lines
