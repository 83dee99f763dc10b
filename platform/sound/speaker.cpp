// The bell in each tone's place, and SIXTEEN_VOLUME: what the machine needs of the sound without
// SDL (the audio device is audio.cpp's).
#include <string_view>

#include "platform/host/monotonic.hpp"
#include "sound.hpp"
#include "timed_speaker.hpp"

namespace sixteen::sound {

namespace {

class BellSpeaker final : public TimedSpeaker {
 public:
  using TimedSpeaker::TimedSpeaker;
  void queue_tone(double, double seconds) override {
    ring(host::monotonic_ns(), length_ns(seconds));
  }
  void wait_until_drained() override { wait_until(ends_ns_); }
};

}  // namespace

bool read_volume(const char* value, int& volume, std::string& error) {
  volume = 100;
  const std::string_view text = value == nullptr ? "" : value;
  if (text.empty()) return true;
  int read = 0;
  bool digits = text.size() <= 3;
  for (const char c : text) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) read = read * 10 + (c - '0');
  }
  if (!digits || read > 100) {
    error = "SIXTEEN_VOLUME must be a whole number from 0 to 100";
    return false;
  }
  volume = read;
  return true;
}

bool check_volume(std::string& error) {
  int volume = 0;
  return read_volume(std::getenv("SIXTEEN_VOLUME"), volume, error);
}

std::unique_ptr<Speaker> try_bell(const machine::SpeakerRequest& request, machine::Refusal&) {
  return std::make_unique<BellSpeaker>(request);
}

}  // namespace sixteen::sound
