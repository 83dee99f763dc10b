// A test-only program on the real machine: small routines that show what the terminal back end
// does with the text screen. `probe ROUTINE`; SIXTEEN_BACKEND chooses the back end as for the
// programs. `probe layout COLUMNS ROWS [X-PIXELS Y-PIXELS]` prints where the terminal picture
// stands on a terminal of that size: left, top, width, height (cells, from 1) and text row.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/machine.hpp"
#include "platform/terminal/picture.hpp"
#include "platform/terminal/picture_model.hpp"
#include "services/sixteen.hpp"

namespace {

using sixteen::Real;
using sixteen::Session;

// Numbers typed are written back until 0 is typed.
void echo(Session& s) {
  for (;;) {
    const Real value = s.input_number("number");
    s.print_text("value");
    s.print_number(value);
    s.end_line();
    if (value == 0) break;
  }
  s.end_program();
}

// More lines than the terminal has.
void lines(Session& s) {
  for (int i = 1; i <= 30; ++i) {
    s.print_text("line");
    s.print_number(i);
    s.end_line();
  }
  s.input_number("exit");
  s.end_program();
}

// Empty lines: a few, then more than the terminal has.
void blank(Session& s) {
  s.print_text("first");
  for (int i = 0; i < 3; ++i) s.end_line();
  s.print_text("after");
  s.end_line();
  s.input_number("more");
  for (int i = 0; i < 30; ++i) s.end_line();
  s.print_text("last");
  s.end_line();
  s.input_number("exit");
  s.end_program();
}

// A text of 100 characters wraps at column 80; so does a long input line.
void wide(Session& s) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('0' + i % 10);
  s.print_text(text);
  s.end_line();
  s.print_number(s.input_number("number"));
  s.end_line();
  s.input_number("exit");
  s.end_program();
}

// Code page 866: Cyrillic letters and box drawing.
void cyrillic(Session& s) {
  s.print_text("\xAA\xAE\xE2\xAE\xE0\xEB\xA9 \xE7\xA0\xE1");  // "который час"
  s.end_line();
  s.print_text("\xE7\xF1 \xAD\xA5 \xE1\xAF\xA8\xE8\xEC?");  // "чё не спишь?"
  s.end_line();
  s.print_text("\xC9\xCD\xBB");
  s.end_line();
  s.input_number("exit");
  s.end_program();
}

// Keys typed during a pause are kept for the prompt after it.
void pause(Session& s) {
  s.print_text("waiting");
  s.end_line();
  s.pause(1.5);
  s.print_number(s.input_number("typed"));
  s.end_line();
  s.input_number("exit");
  s.end_program();
}

// A graphics screen between two prompts on the text screen, then the end.
void graphics(Session& s) {
  s.print_text("before");
  s.end_line();
  s.set_screen_mode(12);
  s.draw_circle(100, 100, 50, 15);
  s.input_number("exit");
  s.end_program();
}

// A beep: the terminal's bell when no audio device opens.
void bell(Session& s) {
  s.beep(1);
  s.input_number("exit");
  s.end_program();
}

// A service called outside its range, in the middle of a line.
void fault(Session& s) {
  s.print_text("half a line");
  s.pause(-1);
}

// The stack of the picture's rendering thread overflows at its first frame.
volatile bool bottomless = true;
int deeper(int depth) {
  volatile char block[4096];
  block[0] = static_cast<char>(depth);
  return (bottomless ? deeper(depth + 1) : 0) + block[0];
}
void overflow(Session& s) {
  sixteen::terminal::Picture::set_render_hook([] { deeper(0); });
  graphics(s);
}

struct Routine {
  const char* name;
  void (*routine)(Session&);
};
constexpr Routine routines[] = {{"echo", echo},         {"lines", lines},       {"blank", blank},
                                {"wide", wide},         {"cyrillic", cyrillic}, {"pause", pause},
                                {"graphics", graphics}, {"bell", bell},         {"fault", fault},
                                {"overflow", overflow}};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "layout") == 0) {
    const int x_pixels = argc >= 6 ? std::atoi(argv[4]) : 0,
              y_pixels = argc >= 6 ? std::atoi(argv[5]) : 0;
    const auto layout =
        sixteen::terminal::fit_layout(std::atoi(argv[2]), std::atoi(argv[3]), x_pixels, y_pixels);
    std::printf("%d %d %d %d %d\n", layout.left, layout.top, layout.width, layout.height,
                layout.text_row);
    return 0;
  }
  const Routine* chosen = nullptr;
  for (const auto& routine : routines)
    if (argc == 2 && std::strcmp(argv[1], routine.name) == 0) chosen = &routine;
  if (chosen == nullptr) {
    std::fprintf(
        stderr, "usage: probe echo|lines|blank|wide|cyrillic|pause|graphics|bell|fault|overflow\n");
    return 2;
  }
  return sixteen::machine::run("probe", chosen->routine);
}
