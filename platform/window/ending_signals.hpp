// SIGINT, SIGTERM and SIGHUP held back while a recording is under way, so that it is written
// before they end the program. Their handlers only pass the signal to a thread of this watch's
// own, which runs `finish` and then gives the signal back to the handler it had before (the
// terminal's: the terminal restored, the program ended), whatever the program's thread is doing
// meanwhile: drawing, waiting for a key, or blocked in a write.
#pragma once

#include <functional>
#include <thread>

namespace sixteen::window {

class EndingSignals {
 public:
  // One at a time in the process. A signal that was ignored when it was made stays ignored.
  // Throws std::system_error when the watch cannot be set up; nothing is changed then.
  explicit EndingSignals(std::function<void()> finish);
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;
  // The handlers as they were; a signal that came meanwhile is raised again. Not from within
  // `finish`, nor while holding what `finish` waits for.
  ~EndingSignals();

 private:
  void watch();

  std::function<void()> finish_;
  int read_end_ = -1;
  std::thread thread_;
};

}  // namespace sixteen::window
