// The headless tool with an allocator that runs out: with SIXTEEN_FAILING_ALLOCATION=N in the
// environment the Nth allocation of the process and every one after it throw std::bad_alloc,
// as when memory is gone for good. With SIXTEEN_FAILING_ONCE set too, only the Nth fails, as
// when one large request finds no room and smaller ones still do. With
// SIXTEEN_COUNT_ALLOCATIONS set, the count of allocations is written to standard error at the
// end, so that a test can choose N.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "tools/headless/tool.hpp"

namespace {

unsigned long allocations = 0;

unsigned long failing_allocation() {
  static const unsigned long n = [] {
    const char* value = std::getenv("SIXTEEN_FAILING_ALLOCATION");
    return value == nullptr ? 0UL : std::strtoul(value, nullptr, 10);
  }();
  return n;
}

bool failing_once() {
  static const bool once = std::getenv("SIXTEEN_FAILING_ONCE") != nullptr;
  return once;
}

void* allocate(std::size_t size) {
  ++allocations;
  const unsigned long failing = failing_allocation();
  if (failing != 0 && (failing_once() ? allocations == failing : allocations >= failing))
    throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  const int status = sixteen::headless_tool(argc, argv);
  if (std::getenv("SIXTEEN_COUNT_ALLOCATIONS") != nullptr) {
    char line[64];
    const int size = std::snprintf(line, sizeof line, "allocations: %lu\n", allocations);
    (void)!::write(STDERR_FILENO, line, static_cast<std::size_t>(size));
  }
  return status;
}
