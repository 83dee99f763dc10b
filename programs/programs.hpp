// The twelve programs: each a routine of its own in its own folder.
#pragma once

#include <span>
#include <string_view>

#include "services/run.hpp"

namespace sixteen::programs {

void rings(Session& s);
void rays(Session& s);
void stars(Session& s);
void tiles(Session& s);
void bars(Session& s);
void face(Session& s);
void fan(Session& s);
void curve(Session& s);
void slider(Session& s);
void greeting(Session& s);
void guess(Session& s);
void counter(Session& s);

struct Entry {
  std::string_view name;
  Program routine;
};

// All twelve, in the order of the suite.
std::span<const Entry> all();
const Entry* find(std::string_view name);

}  // namespace sixteen::programs
