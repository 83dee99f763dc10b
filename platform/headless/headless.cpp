#include "headless.hpp"

#include <unistd.h>

#include <cerrno>

#include "services/graphics/screen.hpp"

namespace sixteen::headless {

KeyScript parse_key_script(std::string_view script) {
  static constexpr struct {
    std::string_view name;
    KeyKind kind;
  } named[] = {{"{enter}", KeyKind::enter},
               {"{esc}", KeyKind::escape},
               {"{backspace}", KeyKind::backspace},
               {"{left}", KeyKind::left}};
  KeyScript result;
  const auto cannot_type = [&](unsigned char c) {
    result.error = "--keys: character code " + std::to_string(c) +
                   " cannot be typed; use {enter}, {esc}, {backspace} or {left}";
    return result;
  };
  for (std::size_t i = 0; i < script.size();) {
    const auto c = static_cast<unsigned char>(script[i]);
    if (c != '{') {
      if (c < 32 || c > 126) return cannot_type(c);
      result.keys.push_back({KeyKind::character, c});
      ++i;
      continue;
    }
    if (script.substr(i, 2) == "{{") {
      result.keys.push_back({KeyKind::character, '{'});
      i += 2;
      continue;
    }
    bool known = false;
    for (const auto& [name, kind] : named) {
      if (script.substr(i, name.size()) == name) {
        result.keys.push_back({kind, 0});
        i += name.size();
        known = true;
        break;
      }
    }
    if (!known) {
      const auto close = script.find('}', i);
      const std::string_view name =
          script.substr(i, close == std::string_view::npos ? close : close - i + 1);
      // The message shows the name; a control byte in it would act on the terminal instead.
      for (const unsigned char b : name)
        if (b < 32 || b == 127) return cannot_type(b);
      result.error = "--keys: unknown key " + std::string(name) +
                     " (known: {enter} {esc} {backspace} {left} {{)";
      return result;
    }
  }
  return result;
}

Key StreamKeyboard::next_key() {
  while (!ended_) {
    unsigned char byte;
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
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

LineDisplay::~LineDisplay() {
  if (line_.find_first_not_of(' ') != std::string::npos) {
    write_rest(line_.size());
    std::fputc('\n', out_);
  }
  std::fflush(out_);
}

void LineDisplay::write_rest(std::size_t up_to) {
  std::size_t end = std::min(up_to, line_.size());
  if (up_to >= line_.size()) {  // the whole line: trailing blanks are not written
    const auto last = line_.find_last_not_of(' ');
    end = last == std::string::npos ? 0 : last + 1;
  }
  if (end > written_) std::fwrite(line_.data() + written_, 1, end - written_, out_);
  written_ = std::max(written_, end);
}

void LineDisplay::mode_changed(const Screen& screen) {
  if (line_.find_first_not_of(' ') != std::string::npos) {
    write_rest(line_.size());
    std::fputc('\n', out_);
  }
  row_ = 1;
  line_.assign(static_cast<std::size_t>(screen.mode().columns), ' ');
  written_ = 0;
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
  write_rest(line_.size());
  std::fputc('\n', out_);
  row_ = row;
  line_ = screen.row_text(row);
  line_.resize(static_cast<std::size_t>(screen.mode().columns), ' ');
  written_ = 0;
}

void LineDisplay::present(const Screen&) {
  write_rest(static_cast<std::size_t>(column_ - 1));
  std::fflush(out_);
}

}  // namespace sixteen::headless
