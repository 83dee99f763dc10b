// The start of a program's executable, for the listed ones and for one's own: the back
// ends chosen (SIXTEEN_BACKEND, else the first that can run), a session on them, the routine
// run to its end. The rest of the machine stays behind it.
#pragma once

#include <functional>
#include <string_view>

#include "services/ports.hpp"

namespace sixteen {
class Session;
}

namespace sixteen::machine {

// For a probe that watches what a program does: the session's ports made from the machine's.
using PortsWrapper = std::function<Ports(const Ports& machine)>;

// The settings read (SIXTEEN_BACKEND, SIXTEEN_SCALE, SIXTEEN_VOLUME, SIXTEEN_PICTURE and
// SIXTEEN_COLOURS: an unknown value is one line and status 2), the machine, a session on its
// ports, `routine` run to its end. Returns its status; `name` starts the program's messages.
int run(std::string_view name, const std::function<void(Session&)>& routine,
        const PortsWrapper& wrap = {});

}  // namespace sixteen::machine
