// The picture drawn in the terminal as one of the machine's graphics outputs.
#pragma once

#include <memory>

#include "platform/graphics_output.hpp"

namespace sixteen::terminal {

// The machine's table entry: the request's screen drawn in the console's terminal, the keys
// the console's.
std::unique_ptr<machine::GraphicsOutput> try_picture(const machine::OutputRequest& request,
                                                     machine::Refusal& refusal);

}  // namespace sixteen::terminal
