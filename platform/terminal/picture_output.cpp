/*
 * Asks the request's console for a picture and, when it gets none, passes the refusal's reason on
 * as what is told.
 */
#include "picture_output.hpp"

namespace sixteen::terminal {

std::unique_ptr<machine::GraphicsOutput> try_picture(const machine::OutputRequest& request,
                                                     machine::Refusal& refusal) {
  std::unique_ptr<machine::GraphicsOutput> output = request.console.picture(request.ready, refusal);
  if (!output) refusal.told = refusal.reason;
  return output;
}

}  // namespace sixteen::terminal
