// The bytes a terminal sends for keys, turned into the keys of the keyboard port.
//
// Characters 32-126, Backspace (DEL or BS), Enter (CR or LF; CR LF is one Enter), Esc, the Left
// arrow (CSI D or SS3 D) and the end-of-file character are keys; the keypad's application-mode
// sequences give its digits, signs and Enter. ESC and a key's byte in one read are Alt with that
// key, one KeyKind::other. Every other escape sequence (arrows, function keys, Home, Delete, with
// or without modifiers, with Alt) is taken whole and dropped; so is every other byte. A lone ESC
// cannot be told from the start of a sequence by its byte alone: the caller waits a short while
// for more and then calls timed_out().
#pragma once

#include <cstdint>
#include <deque>

#include "services/ports.hpp"

namespace sixteen::terminal {

class KeyDecoder {
 public:
  // `end_of_file` is the terminal's end-of-file character (Ctrl+D); it comes out as a key of its
  // own kind, end_of_file, for the line editor to judge.
  explicit KeyDecoder(std::uint8_t end_of_file = 0x04) : end_of_file_(end_of_file) {}
  // Takes one byte; the keys it completes are appended to `keys`.
  void feed(std::uint8_t byte, std::deque<Key>& keys);
  // Nothing came for a while: a lone ESC is Esc, a sequence cut short is dropped.
  void timed_out(std::deque<Key>& keys);
  // The bytes of one read have all been fed: an ESC at their end came alone, so a key's byte
  // after it in a later read is that key, not Alt with it.
  void read_ended() { escape_alone_ = state_ == State::escape && !alt_; }
  // Whether the bytes so far may still be the start of a sequence.
  bool pending() const { return state_ != State::ground; }

 private:
  enum class State : std::uint8_t { ground, escape, csi, csi_bracket, ss3 };
  void finish_sequence(std::uint8_t final_byte, std::deque<Key>& keys);

  std::uint8_t end_of_file_;
  State state_ = State::ground;
  bool after_return_ = false;
  bool plain_ = true;          // the sequence so far has no parameters or intermediates
  bool escape_alone_ = false;  // the pending ESC ended its read
  bool alt_ = false;           // an ESC came before the pending one: the key after it is with Alt
};

}  // namespace sixteen::terminal
