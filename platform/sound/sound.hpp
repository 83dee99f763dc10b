// The sound back end: the tones as square waves through SDL audio, played in the background from
// a queue, or, where no audio device opens, the console's bell for each. Either way the waits
// follow the tones' lengths through the clock, so that the program's timing stays the same, and
// end early once an end is asked. SIXTEEN_VOLUME (0 to 100) scales the samples; 0 plays silence
// of the same length and rings no bell.
#pragma once

#include <memory>
#include <string>

#include "platform/speaker.hpp"

namespace sixteen::sound {

// SIXTEEN_VOLUME's value: 0 to 100, unset or empty 100. Else false, with the error.
bool read_volume(const char* value, int& volume, std::string& error);
// The same, of the environment.
bool check_volume(std::string& error);

// The machine's table entries: the audio device, refused when none opens; and the bell, which
// never refuses. A tone that the device does not take rings the bell too.
std::unique_ptr<Speaker> try_audio(const machine::SpeakerRequest& request,
                                   machine::Refusal& refusal);
std::unique_ptr<Speaker> try_bell(const machine::SpeakerRequest& request, machine::Refusal&);

}  // namespace sixteen::sound
