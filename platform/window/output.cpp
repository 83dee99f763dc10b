// The window as one of the machine's graphics outputs.
#include "window.hpp"

namespace sixteen::window {

namespace {

class WindowOutput : public machine::GraphicsOutput {
 public:
  explicit WindowOutput(std::unique_ptr<Window> window) : window_(std::move(window)) {}
  Display& display() override { return window_->display(); }
  Keyboard* keyboard() override { return &window_->keyboard(); }
  void wait_until(const timespec& deadline) override { window_->wait_until(deadline); }

 private:
  std::unique_ptr<Window> window_;
};

}  // namespace

std::unique_ptr<machine::GraphicsOutput> try_window(const machine::OutputRequest& request,
                                                    machine::Refusal& refusal) {
  std::unique_ptr<Window> window =
      open_window(request.title, request.screen, refusal.reason, request.end, request.display_lost);
  if (!window) {
    refusal.told = "no window could be opened (" + refusal.reason + ")";
    // No display at all is the usual case over SSH: only a window asked for and not had needs
    // a word when the picture is shown some other way.
    refusal.quiet = !window_asked_for();
    return nullptr;
  }
  request.ready();
  return std::make_unique<WindowOutput>(std::move(window));
}

}  // namespace sixteen::window
