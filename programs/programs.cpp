#include "programs.hpp"

#include <array>

namespace sixteen::programs {

namespace {

constexpr std::array<Entry, 12> entries = {{
    {"rings", nullptr},
    {"rays", nullptr},
    {"stars", nullptr},
    {"tiles", nullptr},
    {"bars", nullptr},
    {"face", face},
    {"fan", nullptr},
    {"curve", nullptr},
    {"slider", nullptr},
    {"greeting", nullptr},
    {"guess", nullptr},
    {"counter", nullptr},
}};

}  // namespace

std::span<const Entry> all() { return entries; }

const Entry* find(std::string_view name) {
  for (const Entry& entry : entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace sixteen::programs
