// Placeholder until the window back end is built: no window, no sound.
#include "window.hpp"

namespace sixteen::window {

namespace {

class SilentSpeaker : public Speaker {
 public:
  explicit SilentSpeaker(std::function<void()> bell) : bell_(std::move(bell)) {}
  void queue_tone(double, double) override { bell_(); }
  void wait_until_drained() override {}
  void silence() override {}

 private:
  std::function<void()> bell_;
};

}  // namespace

std::unique_ptr<Window> open_window(std::string_view, const Screen&, std::string& why_not) {
  why_not = "not built yet";
  return nullptr;
}

std::unique_ptr<Speaker> make_speaker(Clock&, std::function<void()> bell) {
  return std::make_unique<SilentSpeaker>(std::move(bell));
}

}  // namespace sixteen::window
