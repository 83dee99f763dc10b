// What SDL's events mean to the window's keyboard and to the window itself.
#include "events.hpp"

namespace sixteen::window {

namespace {

// Ctrl or left Alt held, but not AltGr: the key is a combination the line editor ignores.
bool with_modifier(Uint16 mod) {
  if ((mod & (KMOD_RALT | KMOD_MODE)) != 0) return false;
  const bool ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_LALT) != 0;
  return ctrl != alt;
}

// Characters of a text input event, one key each; a malformed byte is skipped.
void text_keys(const char* text, bool with_modifier, std::deque<Key>& keys) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    if (*p < 0x80) {
      const unsigned char c = *p++;
      if (c >= 32 && c <= 126 && !with_modifier) {
        keys.push_back({KeyKind::character, c});
      } else {
        keys.push_back({KeyKind::other, 0});
      }
      continue;
    }
    // A character beyond ASCII has no code the editor takes.
    ++p;
    while ((*p & 0xC0) == 0x80) ++p;
    keys.push_back({KeyKind::other, 0});
  }
}

bool is_ctrl_c(const SDL_Keysym& key) {
  if ((key.mod & KMOD_CTRL) == 0) return false;
  if (key.sym == SDLK_c) return true;
  // A layout without Latin letters still has Ctrl+C where C is on the US layout.
  const bool latin = key.sym >= SDLK_a && key.sym <= SDLK_z;
  return !latin && key.scancode == SDL_SCANCODE_C;
}

Command key_down(const SDL_KeyboardEvent& event, std::deque<Key>& keys) {
  const SDL_Keysym& key = event.keysym;
  const bool repeat = event.repeat != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  if (is_ctrl_c(key)) return Command::interrupt;
  // With Ctrl or left Alt held, the editor's keys are other keys too.
  const auto editing = [&](KeyKind kind) {
    return Key{with_modifier(key.mod) ? KeyKind::other : kind, 0};
  };
  switch (key.sym) {
    case SDLK_F11: return repeat ? Command::none : Command::toggle_fullscreen;
    case SDLK_F12: return repeat ? Command::none : Command::screenshot;
    case SDLK_F9: return repeat ? Command::none : Command::toggle_recording;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      if (repeat) return Command::none;
      if (alt) return Command::toggle_fullscreen;
      keys.push_back(editing(KeyKind::enter));
      return Command::none;
    case SDLK_ESCAPE:
      if (!repeat) keys.push_back(editing(KeyKind::escape));
      return Command::none;
    case SDLK_BACKSPACE: keys.push_back(editing(KeyKind::backspace)); return Command::none;
    case SDLK_LEFT: keys.push_back(editing(KeyKind::left)); return Command::none;
    case SDLK_KP_4:
      // Without Num Lock the keypad's 4 is its Left arrow and types no text.
      if ((key.mod & KMOD_NUM) == 0) keys.push_back(editing(KeyKind::left));
      return Command::none;
    default: return Command::none;
  }
}

}  // namespace

Command EventKeys::translate(const SDL_Event& event, std::deque<Key>& keys) {
  switch (event.type) {
    case SDL_QUIT: return Command::close;
    case SDL_TEXTINPUT: text_keys(event.text.text, text_with_modifier_, keys); return Command::none;
    case SDL_KEYDOWN:
      text_with_modifier_ = with_modifier(event.key.keysym.mod);
      return key_down(event.key, keys);
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: return Command::close;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: return Command::redraw;
        default: return Command::none;
      }
    case SDL_RENDER_DEVICE_RESET: return Command::reload;
    default: return Command::none;
  }
}

}  // namespace sixteen::window
