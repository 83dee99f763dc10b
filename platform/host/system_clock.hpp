// The machine's clock as the tick clock: ticks since local midnight, as the calendar counts them
// (services/calendar.hpp).
// The time of day is read once at start; from then on a monotonic clock counts, so setting the
// system clock never makes the count jump, and midnight is one more tick change (to 0).
#pragma once

#include <ctime>

#include "services/ports.hpp"

namespace sixteen::host {

class SystemClock : public Clock {
 public:
  SystemClock();
  // A clock that starts at `seconds_since_midnight` instead of the time of day: for tests.
  explicit SystemClock(long double seconds_since_midnight);
  std::uint32_t ticks() override;
  // Sleeps in the OS until the tick count has changed.
  void wait_for_tick_change() override;
  // When the tick count next changes, on CLOCK_MONOTONIC: for back ends that wait on events
  // (a window) and must wake at the boundary themselves.
  timespec next_tick_boundary() const;
  // Whether the tick count has passed `boundary` (one returned by next_tick_boundary).
  static bool reached(const timespec& boundary);

 private:
  long double seconds() const;   // since midnight of the start day, not wrapped at midnight
  long long tick_index() const;  // ticks of the days since the start day, plus today's

  long double start_seconds_;  // since local midnight, when the clock was made
  timespec start_{};           // monotonic, when the clock was made
};

}  // namespace sixteen::host
