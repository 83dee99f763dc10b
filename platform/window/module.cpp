// The entry of libsixteen-window.so: every other name of the library is local to it (the
// version script beside this file), its copies of the C++ library's included.
#include "module.hpp"

#include <cstring>

#include "platform/sound/sound.hpp"
#include "window.hpp"

extern "C" __attribute__((visibility("default"))) const sixteen::window::ModuleEntries*
sixteen_window_entries(const char* version) {
  static constexpr sixteen::window::ModuleEntries entries{sixteen::window::try_window,
                                                          sixteen::sound::try_audio};
  return std::strcmp(version, SIXTEEN_VERSION) == 0 ? &entries : nullptr;
}
