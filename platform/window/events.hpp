// What an SDL event means to the window: keys for the line editor, or something the window must
// do itself. Kept apart from the window so that it can be tested without a display.
#pragma once

#include <SDL.h>

#include <deque>

#include "platform/ports.hpp"

namespace sixteen::window {

enum class Command : unsigned char {
  none,
  redraw,             // the window's contents were lost or its size changed
  reload,             // the renderer lost its textures: upload the frame again
  toggle_fullscreen,  // F11, Alt+Enter
  close,              // the window was closed: the program ends with status 0
  interrupt,          // Ctrl+C in the window: the program ends with status 130
};

// Appends the keys that `event` carries to `keys`, in the order typed: characters 32..126 from
// text input (so that every keyboard layout gives its own characters), other characters as
// KeyKind::other, and Backspace, Left, Esc, Enter and keypad Enter from key events. Backspace and
// Left repeat while held; Enter and Esc do not.
Command translate_event(const SDL_Event& event, std::deque<Key>& keys);

}  // namespace sixteen::window
