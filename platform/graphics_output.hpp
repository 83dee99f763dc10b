// What the machine needs of a back end that shows graphics screens, and the row of its table of
// such outputs (platform/machine.cpp), tried in order when a program first leaves the text
// screen.
#pragma once

#include <time.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/row.hpp"
#include "services/ports.hpp"

namespace sixteen::machine {

// A graphics output while it is open. Closing it (the destructor) leaves the console showing
// what it showed before.
class GraphicsOutput {
 public:
  virtual ~GraphicsOutput() = default;
  // Shows the graphics screens: mode changes, frames, text cells, the cursor.
  virtual Display& display() = 0;
  // Its keys; null when they come from the console.
  virtual Keyboard* keyboard() = 0;
  // Blocks without spinning until `deadline` (CLOCK_MONOTONIC), keeping the output live; may
  // return early, and does once an end is asked.
  virtual void wait_until(const timespec& deadline) = 0;
};

// What an output needs of the console it stands beside.
class OutputConsole {
 public:
  virtual ~OutputConsole() = default;
  // The graphics screens drawn by the console itself, open while the result lives (keys then
  // still come from the console); null, with the refusal's reason, when it cannot draw them.
  // `ready` is called just before it switches to them.
  virtual std::unique_ptr<GraphicsOutput> picture(const std::function<void()>& ready,
                                                  Refusal& refusal) = 0;
  // Where an output that shows nothing puts the screen's text: plain lines, so that no prompt is
  // ever invisible. The prompts, the typed echo and the lines a program writes there go out in
  // the console's scrolling text (the line mended as the echo is erased) or on its stream.
  virtual Display& lines() = 0;
  // Ends the line of those begun, when it has anything, and writes what is left.
  virtual void finish_lines() = 0;
};

// What a try step is given.
struct OutputRequest {
  std::string_view title;  // the program's name
  const Screen& screen;    // the graphics screen to show
  OutputConsole& console;
  EndRequest& end;
  // Ends the process when a window's display is lost: it must not return.
  std::function<void(const char* why)> display_lost;
  // Called once the output can run, before it changes what the terminal shows: what the
  // machine must say then stands on the terminal's main screen.
  std::function<void()> ready;
};

// What SIXTEEN_BACKEND naming an output means besides trying it first.
enum class WhenChosen {
  must_open,      // when it cannot run, the program ends with an error
  else_unseen,    // when it cannot run, the picture is not shown
  plain_console,  // it never fails; the console writes plain lines even on a terminal
};

// Its name is SIXTEEN_BACKEND's value, its description what a notice says: "the picture is ...".
using OutputEntry = Row<GraphicsOutput, OutputRequest, WhenChosen>;

}  // namespace sixteen::machine
