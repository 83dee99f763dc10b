// The programs: each a routine of its own in its own folder, listed in programs.list.
#pragma once

#include <span>
#include <string_view>

#include "services/run.hpp"

namespace sixteen::programs {

#define SIXTEEN_LISTED(name, description, keys, to_end) void name(Session& s);
#include "programs.inc"
#undef SIXTEEN_LISTED

struct Entry {
  std::string_view name;
  Program routine;
  std::string_view description;  // what it does, in one line
  std::string_view keys;         // what it reads from the keyboard
  std::string_view to_end;       // keys that run it to its end, in the --keys notation
};

// All of programs.list, in its order.
std::span<const Entry> all();
const Entry* find(std::string_view name);

}  // namespace sixteen::programs
