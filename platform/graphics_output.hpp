// What the machine needs of a back end that shows graphics screens, and the row of its table of
// such outputs (platform/machine.cpp), tried in order when a program first leaves the text
// screen.
#pragma once

#include <time.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/ports.hpp"

namespace sixteen::terminal {
class Console;
}
namespace sixteen::lines {
class LineDisplay;
}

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

// What a try step is given.
struct OutputRequest {
  std::string_view title;  // the program's name
  const Screen& screen;    // the graphics screen to show
  terminal::Console& console;
  EndRequest& end;
  // Ends the process when a window's display is lost: it must not return.
  std::function<void(const char* why)> display_lost;
  // Called once the output can run, before it changes what the terminal shows: what the
  // machine must say then stands on the terminal's main screen.
  std::function<void()> ready;
  // Where an output that shows nothing puts the screen's text: plain lines, so that no prompt is
  // ever invisible.
  lines::LineDisplay& lines;
};

// Why an output cannot run here.
struct Refusal {
  std::string reason;  // for an error: "no display"
  std::string told;    // as a notice says it: "no window could be opened (no display)"
  // Needs no word when a later output shows the picture (nothing asked for this one).
  bool quiet = false;
};

using TryOutput = std::unique_ptr<GraphicsOutput> (*)(const OutputRequest&, Refusal&);

// What SIXTEEN_BACKEND naming an output means besides trying it first.
enum class WhenChosen {
  must_open,      // when it cannot run, the program ends with an error
  else_unseen,    // when it cannot run, the picture is not shown
  plain_console,  // it never fails; the console writes plain lines even on a terminal
};

struct OutputEntry {
  std::string_view name;         // SIXTEEN_BACKEND's value
  std::string_view description;  // "the picture is ..." in a notice
  TryOutput open;                // nothing, with the refusal, when it cannot run here
  WhenChosen when_chosen;
};

}  // namespace sixteen::machine
