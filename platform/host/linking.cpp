#include "linking.hpp"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>

namespace sixteen::host {

namespace {

std::string& why() {
  static std::string said = "the shared C library, which this statically linked command lacks";
  return said;
}

}  // namespace

bool dynamically_linked() {
  // The dynamic loader is named in the executable's program headers, or there is none.
  static const bool linked = [] {
    const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
    const unsigned long count = getauxval(AT_PHNUM);
    for (unsigned long i = 0; headers != nullptr && i < count; ++i)
      if (headers[i].p_type == PT_INTERP) return true;
    return false;
  }();
  return linked;
}

const std::string& why_statically_linked() { return why(); }

void set_why_statically_linked(std::string said) { why() = std::move(said); }

}  // namespace sixteen::host
