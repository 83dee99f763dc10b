// What an SDL event means to the window: keys for the line editor, or something the window must
// do itself. Kept apart from the window so that it can be tested without a display.
#pragma once

#include <SDL.h>

#include <deque>

#include "services/ports.hpp"

namespace sixteen::window {

enum class Command : unsigned char {
  none,
  redraw,             // the window's contents were lost or its size changed
  reload,             // the renderer lost its textures: upload the frame again
  toggle_fullscreen,  // F11, Alt+Enter
  screenshot,         // F12: the frame saved as a PNG
  toggle_recording,   // F9: a GIF recording begins or ends
  close,              // the window was closed: the program ends with status 0
  interrupt,          // Ctrl+C in the window: the program ends with status 130
};

// Turns SDL's events into keys, one event after the other as they come.
class EventKeys {
 public:
  // Appends the keys that `event` carries to `keys`, in the order typed: characters 32..126
  // from text input (so that every keyboard layout gives its own characters), other characters
  // as KeyKind::other, and Backspace, Left, Esc, Enter and keypad Enter from key events.
  // Backspace and Left repeat while held; Enter and Esc do not. A key pressed with Ctrl or left
  // Alt is KeyKind::other, and so is the text it types; AltGr (right Alt, or Ctrl with Alt as
  // some systems report it) types its characters.
  Command translate(const SDL_Event& event, std::deque<Key>& keys);

 private:
  // SDL's text comes after the key that typed it, without the modifiers held.
  bool text_with_modifier_ = false;
};

}  // namespace sixteen::window
