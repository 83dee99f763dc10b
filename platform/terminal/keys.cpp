#include "keys.hpp"

namespace sixteen::terminal {

namespace {

constexpr std::uint8_t escape_byte = 0x1B;

Key character(std::uint8_t code) { return {KeyKind::character, code}; }

}  // namespace

void KeyDecoder::feed(std::uint8_t byte, std::deque<Key>& keys) {
  switch (state_) {
    case State::ground: break;
    case State::escape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::csi : State::ss3;
        plain_ = !alt_;  // Alt with an arrow or a function key is dropped whole
        alt_ = escape_alone_ = false;
        return;
      }
      if (escape_alone_) {  // Esc was typed by itself, then another key
        keys.push_back({KeyKind::escape, 0});
        state_ = State::ground;
        escape_alone_ = false;
        break;
      }
      if (byte == escape_byte && !alt_) {  // Alt+Esc, or Alt with a key's sequence
        alt_ = true;
        return;
      }
      keys.push_back({KeyKind::other, 0});  // Alt with a key
      state_ = State::ground;
      alt_ = false;
      after_return_ = false;
      return;
    case State::csi:
    case State::ss3:
      if (state_ == State::csi && plain_ && byte == '[') {
        state_ = State::csi_bracket;  // the Linux console's F1-F5: ESC [ [ A to ESC [ [ E
        return;
      }
      if (byte >= 0x20 && byte <= 0x3F) {  // parameters and intermediates
        plain_ = false;
        return;
      }
      if (byte >= 0x40 && byte <= 0x7E) {
        finish_sequence(byte, keys);
        return;
      }
      // A control or a byte above 0x7E breaks the sequence off; the byte counts by itself.
      state_ = State::ground;
      break;
    case State::csi_bracket:
      state_ = State::ground;
      if (byte >= 0x40 && byte <= 0x7E) return;
      break;
  }

  const bool after_return = after_return_;
  after_return_ = byte == '\r';
  if (byte == '\n' && after_return) return;
  if (byte == '\r' || byte == '\n') {
    keys.push_back({KeyKind::enter, 0});
  } else if (byte == 0x7F || byte == 0x08) {
    keys.push_back({KeyKind::backspace, 0});
  } else if (byte == escape_byte) {
    state_ = State::escape;
    alt_ = escape_alone_ = false;
  } else if (byte == end_of_file_) {
    keys.push_back({KeyKind::end_of_file, 0});
  } else if (byte >= 32 && byte <= 126) {
    keys.push_back(character(byte));
  }
}

void KeyDecoder::finish_sequence(std::uint8_t final_byte, std::deque<Key>& keys) {
  const bool ss3 = state_ == State::ss3;
  state_ = State::ground;
  after_return_ = false;
  if (!plain_) return;  // keys with modifiers or numbers (Ctrl+Left, Delete, F5, ...)
  if (final_byte == 'D') {
    keys.push_back({KeyKind::left, 0});
    return;
  }
  if (!ss3) return;
  // The keypad in application mode, as a program run before may have left the terminal.
  if (final_byte == 'M') {
    keys.push_back({KeyKind::enter, 0});
  } else if (final_byte >= 'p' && final_byte <= 'y') {
    keys.push_back(character(static_cast<std::uint8_t>('0' + (final_byte - 'p'))));
  } else if (final_byte >= 'j' && final_byte <= 'o') {
    static constexpr char signs[] = "*+,-./";
    keys.push_back(character(static_cast<std::uint8_t>(signs[final_byte - 'j'])));
  } else if (final_byte == 'X') {
    keys.push_back(character('='));
  }
}

void KeyDecoder::timed_out(std::deque<Key>& keys) {
  if (state_ == State::escape) keys.push_back({alt_ ? KeyKind::other : KeyKind::escape, 0});
  state_ = State::ground;
  alt_ = escape_alone_ = false;
  after_return_ = false;
}

}  // namespace sixteen::terminal
