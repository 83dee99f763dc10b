// A graphics screen that no back end shows, as the fallback of the machine's graphics outputs:
// the program runs on with the console's keys, and its text goes out as the console's plain lines
// (a line once the cursor leaves its row, the part so far whenever the program waits: a prompt
// with its echo), on the real clock.
#pragma once

#include <memory>

#include "platform/graphics_output.hpp"
#include "platform/host/monotonic.hpp"

namespace sixteen::unseen {

class UnseenOutput final : public machine::GraphicsOutput {
 public:
  explicit UnseenOutput(machine::OutputConsole& console)
      : console_(console), lines_(console.lines()) {}
  ~UnseenOutput() override { console_.finish_lines(); }
  Display& display() override { return lines_; }
  Keyboard* keyboard() override { return nullptr; }
  void wait_until(const timespec& deadline) override {
    host::sleep_until_ns(host::to_ns(deadline));
  }

 private:
  machine::OutputConsole& console_;
  Display& lines_;  // the frame is not shown, the text is
};

// Never refuses.
inline std::unique_ptr<machine::GraphicsOutput> try_unseen(const machine::OutputRequest& request,
                                                           machine::Refusal&) {
  request.ready();
  return std::make_unique<UnseenOutput>(request.console);
}

}  // namespace sixteen::unseen
