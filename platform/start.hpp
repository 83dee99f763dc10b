// The start of a program's executable, for the listed ones and for one's own: the back
// ends chosen (SIXTEEN_BACKEND, else the first that can run), a session on them, the routine
// run to its end; or, with the headless tool's options on its command line, the routine run on
// the virtual clock and recorded. The rest of the machine stays behind it.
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

// What --help says of the program: what it does, in one line, and the keys it reads. Either may
// be left empty.
struct About {
  std::string_view description;
  std::string_view keys;
};

// The same, with the program's command line (argv[0] aside, which is not read). None runs it as
// above. --help and --version answer on standard output; --backend NAME does what
// SIXTEEN_BACKEND does; the headless tool's options (--keys, --trace FILE, --screen FILE.png,
// --record FILE.gif, ... as `NAME --help` lists them) run it on the headless back end on a
// virtual clock and write what they ask for, as the tool does. A wrong command line is one line
// and the usage on standard error, and status 2.
int run(int argc, char** argv, std::string_view name, const std::function<void(Session&)>& routine,
        const About& about = {});

}  // namespace sixteen::machine
