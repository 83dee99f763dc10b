#include "run.hpp"

namespace sixteen {

int run_program(const std::function<void(Session&)>& program, Session& session,
                std::string_view name, std::ostream& errors) {
  try {
    program(session);
    session.finish(0);
  } catch (const ProgramExit& exit) {
    return exit.status;
  } catch (const ServiceError& error) {
    session.abandon();  // first, so that the message lands on the screen the user sees
    errors << name << ": " << error.message() << std::endl;
    return 1;
  }
}

}  // namespace sixteen
