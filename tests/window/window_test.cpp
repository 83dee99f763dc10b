// The window back end's parts that need no display: what SDL's events mean.
#include "platform/window/window.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/window/events.hpp"

namespace sixteen::window {
namespace {

SDL_Event key_down(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false,
                   SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = mod;
  event.key.keysym.scancode = scancode;
  event.key.repeat = repeat ? 1 : 0;
  return event;
}

SDL_Event text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
  return event;
}

SDL_Event window_event(SDL_WindowEventID id) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = static_cast<Uint8>(id);
  return event;
}

SDL_Event of_type(SDL_EventType type) {
  SDL_Event event{};
  event.type = type;
  return event;
}

// The keys as letters: c and the character for a character, b, l, e, n for Backspace, Left,
// Esc and Enter, o for any other key.
std::string keys_of(const std::deque<Key>& keys) {
  std::string out;
  for (const Key& key : keys) {
    out += "cblenoxf"[static_cast<int>(key.kind)];
    if (key.kind == KeyKind::character) out += static_cast<char>(key.code);
  }
  return out;
}

TEST(Events, KeysAndCommands) {
  const SDL_Keycode cyrillic_es = 0x441;  // what the C key gives on a Russian layout
  struct Case {
    const char* name;
    SDL_Event event;
    const char* keys;
    Command command;
  } cases[] = {
      {"text", text("1a~ "), "c1cac~c ", Command::none},
      {"text beyond ASCII", text("\xC3\xA9x\xE2\x82\xAC"), "ocxo", Command::none},
      {"backspace", key_down(SDLK_BACKSPACE), "b", Command::none},
      {"backspace held", key_down(SDLK_BACKSPACE, KMOD_NONE, true), "b", Command::none},
      {"left held", key_down(SDLK_LEFT, KMOD_NONE, true), "l", Command::none},
      {"keypad left", key_down(SDLK_KP_4), "l", Command::none},
      {"keypad 4, typed as text", key_down(SDLK_KP_4, KMOD_NUM), "", Command::none},
      {"esc", key_down(SDLK_ESCAPE), "e", Command::none},
      {"esc held", key_down(SDLK_ESCAPE, KMOD_NONE, true), "", Command::none},
      {"enter", key_down(SDLK_RETURN), "n", Command::none},
      {"keypad enter", key_down(SDLK_KP_ENTER), "n", Command::none},
      {"enter held", key_down(SDLK_RETURN, KMOD_NONE, true), "", Command::none},
      {"letter key", key_down(SDLK_a), "", Command::none},  // its character comes as text
      {"F11", key_down(SDLK_F11), "", Command::toggle_fullscreen},
      {"alt+enter", key_down(SDLK_RETURN, KMOD_LALT), "", Command::toggle_fullscreen},
      {"F12", key_down(SDLK_F12), "", Command::screenshot},
      {"F12 held", key_down(SDLK_F12, KMOD_NONE, true), "", Command::none},
      {"F9", key_down(SDLK_F9), "", Command::toggle_recording},
      {"F9 held", key_down(SDLK_F9, KMOD_NONE, true), "", Command::none},
      {"ctrl+c", key_down(SDLK_c, KMOD_LCTRL), "", Command::interrupt},
      {"ctrl+c, Russian layout", key_down(cyrillic_es, KMOD_RCTRL, false, SDL_SCANCODE_C), "",
       Command::interrupt},
      {"ctrl+j on the C key of another Latin layout",
       key_down(SDLK_j, KMOD_LCTRL, false, SDL_SCANCODE_C), "", Command::none},
      {"c alone", key_down(SDLK_c), "", Command::none},
      {"quit", of_type(SDL_QUIT), "", Command::close},
      {"close", window_event(SDL_WINDOWEVENT_CLOSE), "", Command::close},
      {"exposed", window_event(SDL_WINDOWEVENT_EXPOSED), "", Command::redraw},
      {"resized", window_event(SDL_WINDOWEVENT_SIZE_CHANGED), "", Command::redraw},
      {"textures lost", of_type(SDL_RENDER_DEVICE_RESET), "", Command::reload},
      {"key up", of_type(SDL_KEYUP), "", Command::none},
  };
  for (const Case& c : cases) {
    std::deque<Key> keys;
    EXPECT_EQ(EventKeys{}.translate(c.event, keys), c.command) << c.name;
    EXPECT_EQ(keys_of(keys), c.keys) << c.name;
  }
}

// A key pressed with modifiers, then the text SDL gives for it, which carries none.
TEST(Events, KeysWithCtrlOrAltAreOtherKeys) {
  struct Case {
    const char* name;
    Uint16 mod;
    const char* keys;
  } cases[] = {
      {"plain", KMOD_NONE, "c1"},
      {"shift", KMOD_LSHIFT, "c1"},
      {"left alt", KMOD_LALT, "o"},
      {"ctrl", KMOD_LCTRL, "o"},
      {"right ctrl", KMOD_RCTRL, "o"},
      {"AltGr", KMOD_RALT, "c1"},
      {"AltGr as mode switch", KMOD_MODE, "c1"},
      {"AltGr reported as Ctrl+Alt", KMOD_LCTRL | KMOD_RALT, "c1"},
      {"Ctrl+Alt, as some systems give AltGr", KMOD_LCTRL | KMOD_LALT, "c1"},
  };
  for (const Case& c : cases) {
    EventKeys events;
    std::deque<Key> keys;
    events.translate(key_down(SDLK_1, c.mod), keys);
    events.translate(text("1"), keys);
    EXPECT_EQ(keys_of(keys), c.keys) << c.name;
  }
  // The modifier is the key's, not held over to the next key's text.
  EventKeys events;
  std::deque<Key> keys;
  for (const SDL_Event& event : {key_down(SDLK_a, KMOD_LCTRL), key_down(SDLK_2), text("2"),
                                 key_down(SDLK_BACKSPACE, KMOD_LALT), key_down(SDLK_BACKSPACE),
                                 key_down(SDLK_LEFT, KMOD_LCTRL), key_down(SDLK_ESCAPE, KMOD_LALT)})
    events.translate(event, keys);
  EXPECT_EQ(keys_of(keys), "c2oboo");
}

}  // namespace
}  // namespace sixteen::window
