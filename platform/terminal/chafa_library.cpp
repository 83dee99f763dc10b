#include "chafa_library.hpp"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/host/linking.hpp"

namespace sixteen::terminal::chafa {

namespace {

struct Loaded {
  Functions functions{};
  bool complete = false;
  std::string why_not;
};

Loaded open() {
  Loaded loaded;
  if (!host::dynamically_linked()) {
    loaded.why_not = SIXTEEN_CHAFA_FILE " needs " + host::why_statically_linked();
    return loaded;
  }
  void* library = ::dlopen(SIXTEEN_CHAFA_FILE, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = ::dlerror();
    loaded.why_not = error != nullptr ? error : SIXTEEN_CHAFA_FILE " could not be loaded";
    return loaded;
  }
  // Through the library's handle, GLib's functions are found in the GLib it loaded.
#define SIXTEEN_CHAFA_FIND(name)                                                        \
  loaded.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
  if (loaded.functions.name == nullptr) {                                               \
    loaded.why_not = SIXTEEN_CHAFA_FILE " has no " #name;                               \
    return loaded;                                                                      \
  }
  SIXTEEN_CHAFA_FUNCTIONS(SIXTEEN_CHAFA_FIND)
#undef SIXTEEN_CHAFA_FIND
  loaded.complete = true;
  return loaded;
}

const Loaded& once() {
  static const Loaded loaded = open();
  return loaded;
}

}  // namespace

const Functions* load(std::string& why_not) {
  if (once().complete) return &once().functions;
  why_not = "the terminal's pictures need libchafa (" + once().why_not + ")";
  return nullptr;
}

const Functions& loaded() {
  std::string why_not;
  const Functions* functions = load(why_not);
  if (functions == nullptr) std::abort();  // a renderer made without a picture opened first
  return *functions;
}

}  // namespace sixteen::terminal::chafa
