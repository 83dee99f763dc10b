// A graphics screen that no back end shows, as the last of the machine's graphics outputs: the
// program runs on with the console's keys, and its text goes out as plain lines (a line once the
// cursor leaves its row, the part so far whenever the program waits: a prompt with its echo).
#pragma once

#include <memory>

#include "platform/graphics_output.hpp"
#include "platform/host/monotonic.hpp"
#include "platform/lines/lines.hpp"

namespace sixteen::headless {

class UnseenOutput : public machine::GraphicsOutput {
 public:
  explicit UnseenOutput(lines::LineDisplay& lines) : lines_(lines) {}
  ~UnseenOutput() override { lines_.finish(); }
  Display& display() override { return lines_; }
  Keyboard* keyboard() override { return nullptr; }
  void wait_until(const timespec& deadline) override {
    host::sleep_until_ns(host::to_ns(deadline));
  }

 private:
  lines::LineDisplay& lines_;  // the frame is not shown, the text is
};

// Never refuses.
inline std::unique_ptr<machine::GraphicsOutput> try_unseen(const machine::OutputRequest& request,
                                                           machine::Refusal&) {
  request.ready();
  return std::make_unique<UnseenOutput>(request.lines);
}

}  // namespace sixteen::headless
