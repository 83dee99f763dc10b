#include "run.hpp"

namespace sixteen {

int run_program(const std::function<void(Session&)>& program, Session& session,
                std::string_view name, std::string& message) {
  try {
    program(session);
    session.finish(0);
  } catch (const ProgramExit& exit) {
    return exit.status;
  } catch (const ServiceError& error) {
    session.abandon();  // first, so that the message lands on the screen the user sees
    message.assign(name).append(": ").append(error.message());
    return 1;
  }
}

int run_program(const std::function<void(Session&)>& program, Session& session,
                std::string_view name, std::ostream& errors) {
  std::string message;
  const int status = run_program(program, session, name, message);
  if (!message.empty()) errors << message << std::endl;
  return status;
}

}  // namespace sixteen
