// The output queue to the terminal.
#include "output_queue.hpp"

#include "platform/host/io.hpp"

namespace sixteen::terminal {

void OutputQueue::flush() { send(host::no_wait); }

void OutputQueue::drain() { send(host::forever); }

void OutputQueue::send(long long deadline) {
  const host::Written written =
      host::write_all(fd_, std::string_view(out_).substr(sent_), deadline);
  sent_ += written.bytes;
  if (written.failed || sent_ == out_.size()) {  // all out, or the terminal is gone
    out_.clear();
    sent_ = 0;
  }
}

}  // namespace sixteen::terminal
