// The machine's clock as the tick clock: ticks since local midnight, 18.20648193359375 a second.
// The time of day is read once at start; from then on a monotonic clock counts, so setting the
// system clock or passing midnight never makes the count jump backwards within a wait.
#pragma once

#include <ctime>

#include "platform/ports.hpp"

namespace sixteen::host {

class SystemClock : public Clock {
 public:
  SystemClock();
  std::uint32_t ticks() override;
  // Sleeps in the OS until the next tick boundary.
  void wait_for_tick_change() override;
  // When the tick count next changes, on CLOCK_MONOTONIC: for back ends that wait on events
  // (a window) and must wake at the boundary themselves.
  timespec next_tick_boundary() const;
  // Whether the tick count has passed `boundary` (one returned by next_tick_boundary).
  static bool reached(const timespec& boundary);

 private:
  long double elapsed_ticks() const;  // since midnight of the start day, not wrapped

  long double start_seconds_;  // since local midnight, when the clock was made
  timespec start_{};           // monotonic, when the clock was made
};

}  // namespace sixteen::host
