// Finds and loads libsixteen-window.so: beside the executable (the build tree), where the
// executable's installation puts it (bin/../lib/sixteen, wherever the tree was installed or
// unpacked), and in the installed folders compiled in (for a program of one's own, built
// against the installed libraries and run from anywhere).
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "module.hpp"
#include "platform/host/linking.hpp"
#include "window.hpp"

#if defined(__SANITIZE_ADDRESS__)
// What SDL's start-up leaves in the D-Bus library, which SDL never shuts down. Here, not with SDL
// in the window's library: the sanitizer's runtime takes these from the executable as it starts.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace sixteen::window {

namespace {

std::string executable() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

std::string executable_folder() {
  const std::string path = executable();
  return path.substr(0, path.rfind('/'));
}

std::vector<std::string> folders() {
  std::vector<std::string> found;
  if (const std::string own = executable_folder(); !own.empty()) {
    found.push_back(own);
    found.push_back(own + "/" SIXTEEN_MODULE_FROM_BIN);
  }
  std::string_view installed = SIXTEEN_MODULE_FOLDERS;  // separated by ':'
  while (!installed.empty()) {
    const std::size_t end = std::min(installed.find(':'), installed.size());
    found.emplace_back(installed.substr(0, end));
    installed.remove_prefix(std::min(end + 1, installed.size()));
  }
  return found;
}

// "a, b and c"
std::string listed(const std::vector<std::string>& folders) {
  std::string said;
  for (std::size_t i = 0; i < folders.size(); ++i)
    said += (i == 0 ? "" : i + 1 < folders.size() ? ", " : " and ") + folders[i];
  return said;
}

struct Loaded {
  const ModuleEntries* entries = nullptr;
  std::string why_not;  // when there are none
};

Loaded load() {
  Loaded loaded;
  if (!host::dynamically_linked()) {
    loaded.why_not =
        SIXTEEN_MODULE_FILE ", the window's library, needs " + host::why_statically_linked();
    return loaded;
  }
  std::vector<std::string> looked;
  for (const std::string& folder : folders()) {
    const std::string path = folder + "/" SIXTEEN_MODULE_FILE;
    if (::access(path.c_str(), F_OK) != 0) {
      looked.push_back(folder);
      continue;
    }
    // Never closed: SDL's threads and handlers run in it until the process ends.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* error = ::dlerror();
      loaded.why_not = error != nullptr ? error : path + " could not be loaded";
      return loaded;
    }
    const auto entry = reinterpret_cast<ModuleEntry>(::dlsym(library, module_entry_name));
    loaded.entries = entry != nullptr ? entry(SIXTEEN_VERSION) : nullptr;
    if (loaded.entries == nullptr)
      loaded.why_not = path + " is not the window's library of sixteen " SIXTEEN_VERSION;
    return loaded;
  }
  loaded.why_not = SIXTEEN_MODULE_FILE ", the window's library, is in none of " + listed(looked);
  return loaded;
}

const Loaded& loaded() {
  static const Loaded once = load();
  return once;
}

}  // namespace

void run_dynamic_twin(char* const* argv) {
  if (host::dynamically_linked() || argv == nullptr) return;
  const std::string own = executable();
  const std::string file = own.substr(own.rfind('/') + 1) + twin_suffix;
  const std::vector<std::string> looked = folders();
  for (const std::string& folder : looked) {
    const std::string path = folder + "/" + file;
    if (::access(path.c_str(), X_OK) != 0) continue;
    ::execv(path.c_str(), argv);
    host::set_why_statically_linked("the shared C library, which " + path +
                                    " has, but which could not be run");
    return;
  }
  host::set_why_statically_linked("the shared C library, which " + file +
                                  " has, but which is in none of " + listed(looked));
}

std::unique_ptr<machine::GraphicsOutput> try_loaded_window(const machine::OutputRequest& request,
                                                           machine::Refusal& refusal) {
  // No display, the usual case over SSH: no need of the library to know it.
  refusal.quiet = !window_asked_for();
  if (refusal.quiet) {
    refusal.reason = "DISPLAY and WAYLAND_DISPLAY are not set";
  } else if (const ModuleEntries* entries = loaded().entries) {
    return entries->try_window(request, refusal);
  } else {
    refusal.reason = loaded().why_not;
  }
  refusal.told = "no window could be opened (" + refusal.reason + ")";
  return nullptr;
}

std::unique_ptr<Speaker> try_loaded_audio(const machine::SpeakerRequest& request,
                                          machine::Refusal& refusal) {
  if (const ModuleEntries* entries = loaded().entries) return entries->try_audio(request, refusal);
  refusal.reason = loaded().why_not;
  return nullptr;
}

}  // namespace sixteen::window
