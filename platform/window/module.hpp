// The window and the audio device are a library of their own, loaded the first time the machine
// tries either: they need SDL2 and Xlib, whose fifty-odd shared libraries the dynamic loader
// would otherwise map at every start, a window shown or not. The library links SDL2 and Xlib
// itself, so the window's handlers of a lost display are those of the Xlib SDL uses.
#pragma once

#include <memory>

#include "platform/graphics_output.hpp"
#include "platform/speaker.hpp"

namespace sixteen::window {

// What the library gives: the rows' entries, as window.hpp and sound.hpp have them.
struct ModuleEntries {
  std::unique_ptr<machine::GraphicsOutput> (*try_window)(const machine::OutputRequest&,
                                                         machine::Refusal&);
  std::unique_ptr<Speaker> (*try_audio)(const machine::SpeakerRequest&, machine::Refusal&);
};

// The library's one exported function, by this name: its entries when `version` is the one it
// was built as (both sides pass C++ objects, so they must come from the same build), else null.
using ModuleEntry = const ModuleEntries* (*)(const char* version);
inline constexpr char module_entry_name[] = "sixteen_window_entries";

// The machine's rows of the window and the audio device: the library loaded at the first try of
// either, and the entry called. A library not found or not loaded is a refusal with the reason
// in a line, so the next row is tried as when no display or no sound device is there.
std::unique_ptr<machine::GraphicsOutput> try_loaded_window(const machine::OutputRequest& request,
                                                           machine::Refusal& refusal);
std::unique_ptr<Speaker> try_loaded_audio(const machine::SpeakerRequest& request,
                                          machine::Refusal& refusal);

// A statically linked command (cmake/start.cmake) cannot load the window's library, nor libchafa:
// where they may be wanted it runs, in its place, its dynamically linked twin, the executable of
// its name and this suffix, looked for where the library is, with `argv`, the environment and
// the descriptors as they are. Returns when it is dynamically linked itself, or the twin cannot
// be run (why, host::why_statically_linked() says).
inline constexpr char twin_suffix[] = "-dynamic";
void run_dynamic_twin(char* const* argv);

}  // namespace sixteen::window
