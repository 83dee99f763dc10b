// Writing and reading the back ends' descriptors. Signals (EINTR) are waited through, and a
// descriptor that someone else set to non-blocking (EAGAIN) is waited on with poll until it is
// ready, never spun on, so that it behaves as a blocking one within the caller's deadline.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string_view>

namespace sixteen::host {

// Deadlines are on CLOCK_MONOTONIC, in ns (host::monotonic_ns). `no_wait` has always passed:
// only what the descriptor takes or has at once.
inline constexpr long long forever = std::numeric_limits<long long>::max();
inline constexpr long long no_wait = 0;

struct Written {
  std::size_t bytes = 0;  // fewer than asked when the deadline passed or the descriptor failed
  bool failed = false;    // the descriptor is gone or refuses (closed reader, full device, ...)
};

// Writes all of `bytes` to `fd`, waiting for it to take more until `deadline`.
Written write_all(int fd, std::string_view bytes, long long deadline = forever);

struct Read {
  std::size_t bytes = 0;  // none and not ended: the deadline passed first
  bool ended = false;     // end of file, or an error: nothing more will come
};

// Reads what `fd` has, up to the buffer's size, waiting for something to come until `deadline`.
Read read_some(int fd, std::span<unsigned char> buffer, long long deadline = forever);

}  // namespace sixteen::host
