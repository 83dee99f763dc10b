// The rendering thread: takes one frame at a time, renders it, and says on an eventfd when its
// bytes are ready. It takes no signals but the faults of its own, which reach the handlers that
// restore the terminal on a signal stack of its own, a stack overflow too.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "renderer.hpp"

namespace sixteen::terminal {

class RenderThread {
 public:
  RenderThread(Output output, bool unicode, ChafaTermInfo* term_info);
  ~RenderThread();
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  bool usable() const { return ready_fd_ >= 0; }
  int ready_fd() const { return ready_fd_; }

  // Replaces the frame waiting to be rendered, if any.
  void post(Job job);
  // Appends the bytes of the frame posted last, once they are ready.
  bool take(std::string& out);

  // For tests: called on the rendering thread before each frame.
  static void set_test_hook(void (*hook)());

 private:
  void run();

  Renderer renderer_;
  int ready_fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Job job_;
  bool has_job_ = false, has_result_ = false, stopping_ = false;
  std::string result_;
  std::thread thread_;
};

}  // namespace sixteen::terminal
