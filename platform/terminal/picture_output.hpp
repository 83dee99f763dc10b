// The picture drawn in the terminal as one of the machine's graphics outputs.
#pragma once

#include <functional>
#include <memory>

#include "picture.hpp"
#include "platform/graphics_output.hpp"

namespace sixteen::terminal {

// The picture while it is shown; `closed` is called when it ends. The keys are the console's,
// which reads them while the picture goes on.
class PictureOutput final : public machine::GraphicsOutput {
 public:
  PictureOutput(Picture& picture, std::function<void()> closed)
      : picture_(picture), closed_(std::move(closed)) {}
  ~PictureOutput() override { closed_(); }
  Display& display() override { return picture_; }
  Keyboard* keyboard() override { return nullptr; }
  void wait_until(const timespec& deadline) override { picture_.wait_until(deadline); }

 private:
  Picture& picture_;
  std::function<void()> closed_;
};

// The machine's table entry: the request's screen drawn by the console in its terminal.
std::unique_ptr<machine::GraphicsOutput> try_picture(const machine::OutputRequest& request,
                                                     machine::Refusal& refusal);

}  // namespace sixteen::terminal
