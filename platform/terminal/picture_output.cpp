#include "picture_output.hpp"

#include "terminal.hpp"

namespace sixteen::terminal {

namespace {

class PictureOutput : public machine::GraphicsOutput {
 public:
  PictureOutput(Console& console, Picture& picture) : console_(console), picture_(picture) {}
  ~PictureOutput() override { console_.close_picture(); }
  Display& display() override { return picture_; }
  Keyboard* keyboard() override { return nullptr; }  // the console reads them, keeping it going
  void wait_until(const timespec& deadline) override { picture_.wait_until(deadline); }

 private:
  Console& console_;
  Picture& picture_;
};

}  // namespace

std::unique_ptr<machine::GraphicsOutput> try_picture(const machine::OutputRequest& request,
                                                     machine::Refusal& refusal) {
  Picture* picture = request.console.picture(refusal.reason, request.ready);
  if (picture == nullptr) {
    refusal.told = refusal.reason;
    return nullptr;
  }
  return std::make_unique<PictureOutput>(request.console, *picture);
}

}  // namespace sixteen::terminal
