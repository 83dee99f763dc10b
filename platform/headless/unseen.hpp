// A graphics screen that no back end shows, as the last of the machine's graphics outputs: the
// program runs on with the console's keys.
#pragma once

#include <memory>

#include "headless.hpp"
#include "platform/graphics_output.hpp"
#include "platform/host/monotonic.hpp"

namespace sixteen::headless {

class UnseenOutput : public machine::GraphicsOutput {
 public:
  Display& display() override { return display_; }
  Keyboard* keyboard() override { return nullptr; }
  void wait_until(const timespec& deadline) override {
    host::sleep_until_ns(host::to_ns(deadline));
  }

 private:
  NullDisplay display_;
};

// Never refuses.
inline std::unique_ptr<machine::GraphicsOutput> try_unseen(const machine::OutputRequest& request,
                                                           machine::Refusal&) {
  request.ready();
  return std::make_unique<UnseenOutput>();
}

}  // namespace sixteen::headless
