// What the machine needs of a console, the back end of the text screen and the keys, and the row
// of its table of consoles (platform/machine.cpp), tried in order when the program starts.
#pragma once

#include <span>
#include <string_view>

#include "platform/graphics_output.hpp"
#include "platform/row.hpp"
#include "services/ports.hpp"

namespace sixteen::machine {

// The text screen and its keys. Closing it (the destructor) gives back what it changed, within
// a few hundred ms even when the other end has stopped reading.
class Console : public OutputConsole {
 public:
  // The text screen; mode changes to a graphics screen and back leave what it shows.
  virtual Display& display() = 0;
  virtual Keyboard& keyboard() = 0;
  // Where the text cursor stands when the program starts.
  virtual SessionOptions start() const = 0;
  // Its bell, or nothing.
  virtual void bell() = 0;
};

// What a try step is given.
struct ConsoleRequest {
  std::string_view name;  // the program's
  // The chosen graphics output asks for plain lines even on a terminal.
  bool plain_lines = false;
  // Why the rows before this one could not run.
  std::span<const Refusal> refused = {};
};

using ConsoleEntry = Row<Console, ConsoleRequest>;

}  // namespace sixteen::machine
