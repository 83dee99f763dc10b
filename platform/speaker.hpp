// What the machine needs of a back end that plays the tones, and the row of its table of
// speakers (platform/machine.cpp), tried in order when the program first plays a tone.
#pragma once

#include <functional>
#include <span>

#include "platform/row.hpp"
#include "services/ports.hpp"

namespace sixteen::machine {

// What a try step is given.
struct SpeakerRequest {
  // The tick clock, whose waits keep a graphics output live.
  Clock& clock;
  // The console's bell.
  std::function<void()> bell;
  // A wait ends early once an end is asked.
  const EndRequest& end;
  // Why the rows before this one could not run.
  std::span<const Refusal> refused = {};
};

using SpeakerEntry = Row<Speaker, SpeakerRequest>;

}  // namespace sixteen::machine
