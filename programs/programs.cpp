#include "programs.hpp"

#include <array>

namespace sixteen::programs {

namespace {

constexpr std::array<Entry, 12> entries = {{
    {"rings", rings},
    {"rays", rays},
    {"stars", stars},
    {"tiles", tiles},
    {"bars", bars},
    {"face", face},
    {"fan", fan},
    {"curve", curve},
    {"slider", slider},
    {"greeting", greeting},
    {"guess", guess},
    {"counter", counter},
}};

}  // namespace

std::span<const Entry> all() { return entries; }

const Entry* find(std::string_view name) {
  for (const Entry& entry : entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace sixteen::programs
