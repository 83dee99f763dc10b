// The output queue to the terminal.
#include "output_queue.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace sixteen::terminal {

void OutputQueue::flush() {
  while (sent_ < out_.size()) {
    const ssize_t n = ::write(fd_, out_.data() + sent_, out_.size() - sent_);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {  // the terminal is gone
      break;
    }
  }
  out_.clear();
  sent_ = 0;
}

void OutputQueue::drain(int each_ms) {
  while (!drained()) {
    flush();
    if (!drained()) {
      pollfd writable{fd_, POLLOUT, 0};
      poll(&writable, 1, each_ms);
    }
  }
}

}  // namespace sixteen::terminal
