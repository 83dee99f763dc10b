// Running a program routine under a session, as every executable, the tool and the tests do.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "session.hpp"

namespace sixteen {

using Program = void (*)(Session&);

// Runs `program` to its end and returns its exit status. A service called outside its range
// ends it: one line "NAME: MESSAGE" on `errors`, the display restored, status 1.
int run_program(const std::function<void(Session&)>& program, Session& session,
                std::string_view name, std::ostream& errors);

// The same, the line (without its newline) left in `message`: for a caller that would build a
// stream for nothing else (the page's, whose first stream costs milliseconds of locale set-up).
int run_program(const std::function<void(Session&)>& program, Session& session,
                std::string_view name, std::string& message);

}  // namespace sixteen
