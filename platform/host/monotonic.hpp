// The machine's monotonic clock in nanoseconds, for the back ends' waits and frame timing.
#pragma once

#include <time.h>

#include <cerrno>

namespace sixteen::host {

inline long long to_ns(const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

inline timespec to_timespec(long long ns) {
  return {static_cast<time_t>(ns / 1'000'000'000LL), static_cast<long>(ns % 1'000'000'000LL)};
}

// CLOCK_MONOTONIC now.
inline long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return to_ns(now);
}

// Sleeps until `at_ns` on CLOCK_MONOTONIC, through signals.
inline void sleep_until_ns(long long at_ns) {
  const timespec at = to_timespec(at_ns);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace sixteen::host
