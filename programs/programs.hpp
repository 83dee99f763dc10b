// The twelve programs: each a routine of its own in its own folder.
#pragma once

#include <span>
#include <string_view>

#include "services/run.hpp"

namespace sixteen::programs {

void face(Session& s);

struct Entry {
  std::string_view name;
  Program routine;  // nullptr for a program not built yet
};

// All twelve, in the order of the suite.
std::span<const Entry> all();
const Entry* find(std::string_view name);

}  // namespace sixteen::programs
