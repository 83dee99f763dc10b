// Placeholder until the terminal back end is built: plain lines and keys from standard input.
#include "terminal.hpp"

#include <unistd.h>

#include <cstdio>

#include "platform/headless/headless.hpp"

namespace sixteen::terminal {

namespace {

class PlainConsole : public Console {
 public:
  Display& display() override { return display_; }
  Keyboard& keyboard() override { return keyboard_; }
  SessionOptions start() const override { return {}; }
  void bell() override {}

 private:
  headless::LineDisplay display_{stdout, 1};
  headless::StreamKeyboard keyboard_{STDIN_FILENO};
};

}  // namespace

std::unique_ptr<Console> open_console(std::string_view, bool) { return std::make_unique<PlainConsole>(); }

}  // namespace sixteen::terminal
