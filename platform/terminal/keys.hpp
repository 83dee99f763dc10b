// The bytes a terminal sends for keys, turned into the keys of the keyboard port.
//
// Characters 32-126, Backspace (DEL or BS), Enter (CR or LF; CR LF is one Enter), Esc and the
// Left arrow (CSI D or SS3 D) are keys; the keypad's application-mode sequences give its digits,
// signs and Enter. Every other escape sequence (arrows, function keys, Home, Delete, with or
// without modifiers) is taken whole and dropped; so is every other byte. A lone ESC cannot be told
// from the start of a sequence by its byte alone: the caller waits a short while for more and
// then calls timed_out().
#pragma once

#include <cstdint>
#include <deque>

#include "platform/ports.hpp"

namespace sixteen::terminal {

class KeyDecoder {
 public:
  // `end_of_file` is the terminal's end-of-file character (Ctrl+D); it comes out as a key of its
  // own kind, end_of_input, for the keyboard to judge.
  explicit KeyDecoder(std::uint8_t end_of_file = 0x04) : end_of_file_(end_of_file) {}
  // Takes one byte; the keys it completes are appended to `keys`.
  void feed(std::uint8_t byte, std::deque<Key>& keys);
  // Nothing came for a while: a lone ESC is Esc, a sequence cut short is dropped.
  void timed_out(std::deque<Key>& keys);
  // Whether the bytes so far may still be the start of a sequence.
  bool pending() const { return state_ != State::ground; }

 private:
  enum class State : std::uint8_t { ground, escape, csi, csi_bracket, ss3 };
  void finish_sequence(std::uint8_t final_byte, std::deque<Key>& keys);

  std::uint8_t end_of_file_;
  State state_ = State::ground;
  bool after_return_ = false;
  bool plain_ = true;  // the sequence so far has no parameters or intermediates
};

}  // namespace sixteen::terminal
