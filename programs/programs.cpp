/*
 * Expands the program list into one constant table, handed out whole or scanned by name.
 */
#include "programs.hpp"

namespace sixteen::programs {

namespace {

constexpr Entry entries[] = {
#define SIXTEEN_LISTED(name, description, keys, to_end) {#name, name, description, keys, to_end},
#include "programs.inc"
#undef SIXTEEN_LISTED
};

}  // namespace

std::span<const Entry> all() { return entries; }

const Entry* find(std::string_view name) {
  for (const Entry& entry : entries)
    if (entry.name == name) return &entry;
  // An unknown name gives nullptr, so callers must test the result.
  return nullptr;
}

}  // namespace sixteen::programs
