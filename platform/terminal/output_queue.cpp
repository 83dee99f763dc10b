// The output queue to the terminal.
#include "output_queue.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/io.hpp"
#include "platform/host/monotonic.hpp"

namespace sixteen::terminal {

namespace {

// How long the way back waits for a terminal to take what is queued before it, and then for
// the way back alone once the terminal's buffer is thrown away: plenty for a terminal that
// reads, a slow one too, and short enough that one that has stopped does not keep the program.
constexpr long long drain_wait_ns = 200'000'000;
constexpr long long way_back_wait_ns = 100'000'000;

// A description of its own for the terminal on `fd`, not blocking; -1 when none opens.
int open_own(int fd) {
  constexpr int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  if (const char* name = ttyname(fd); name != nullptr) {
    const int opened = ::open(name, flags);
    if (opened >= 0) return opened;
  }
  // The controlling terminal's name is open to all, whoever owns the terminal.
  if (tcgetsid(fd) == getsid(0)) return ::open("/dev/tty", flags);
  return -1;
}

}  // namespace

OutputQueue::OutputQueue(int fd) : fd_(fd), out_fd_(open_own(fd)) {
  if (out_fd_ < 0) out_fd_ = fd;
}

OutputQueue::~OutputQueue() {
  if (out_fd_ != fd_) close(out_fd_);
}

void OutputQueue::flush() { send(host::no_wait); }

void OutputQueue::drop() {
  out_.clear();
  sent_ = 0;
}

void OutputQueue::send(long long deadline) {
  const host::Written written =
      host::write_all(out_fd_, std::string_view(out_).substr(sent_), deadline);
  sent_ += written.bytes;
  if (written.failed || sent_ == out_.size()) drop();  // all out, or the terminal is gone
}

bool OutputQueue::finish(std::string_view way_back) {
  append(way_back);
  if (!stalled_) {
    send(host::monotonic_ns() + drain_wait_ns);
    if (drained()) return true;
  }
  // The terminal has stopped reading: what it never took makes room for the way back, which
  // ends any sequence that was cut short.
  drop();
  tcflush(fd_, TCOFLUSH);
  append(way_back);
  send(stalled_ ? host::no_wait : host::monotonic_ns() + way_back_wait_ns);
  stalled_ = !drained();
  drop();
  return !stalled_;
}

}  // namespace sixteen::terminal
