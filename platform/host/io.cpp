#include "io.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "monotonic.hpp"

namespace sixteen::host {

namespace {

// Waits until `fd` is ready for `events`; false when the deadline passed first. Any answer of
// poll but a timeout counts as ready: the read or write that follows tells what it was.
bool wait_ready(int fd, short events, long long deadline) {
  for (;;) {
    pollfd ready{fd, events, 0};
    int result = 0;
    if (deadline == forever) {
      result = ppoll(&ready, 1, nullptr, nullptr);
    } else {
      const long long left = deadline - monotonic_ns();
      if (left <= 0) return false;
      const timespec wait = to_timespec(left);
      result = ppoll(&ready, 1, &wait, nullptr);
    }
    if (result < 0 && errno == EINTR) continue;
    if (result != 0) return true;
  }
}

}  // namespace

Written write_all(int fd, std::string_view bytes, long long deadline) {
  Written done;
  while (done.bytes < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done.bytes, bytes.size() - done.bytes);
    if (n > 0) {
      done.bytes += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (!wait_ready(fd, POLLOUT, deadline)) break;
    } else {
      done.failed = true;
      break;
    }
  }
  return done;
}

Read read_some(int fd, std::span<unsigned char> buffer, long long deadline) {
  Read done;
  if (buffer.empty()) return done;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      done.bytes = static_cast<std::size_t>(n);
      return done;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (!wait_ready(fd, POLLIN, deadline)) return done;
      continue;
    }
    done.ended = true;
    return done;
  }
}

}  // namespace sixteen::host
