/*
 * Turns a monotonic reading into seconds since the start day's midnight, then into a tick number,
 * and turns the next tick's start back into a monotonic time to sleep until. The start time and
 * the monotonic reading taken with it tie the two scales together. Neither changes after
 * construction.
 */
#include "system_clock.hpp"

#include <cerrno>

#include "services/calendar.hpp"

namespace sixteen::host {

namespace {

long double seconds_of(const timespec& t) { return t.tv_sec + t.tv_nsec / 1e9L; }

timespec monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

SystemClock::SystemClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  start_ = monotonic_now();
  tm local{};
  localtime_r(&now.tv_sec, &local);
  start_seconds_ =
      local.tm_hour * 3600.0L + local.tm_min * 60.0L + local.tm_sec + now.tv_nsec / 1e9L;
}

SystemClock::SystemClock(long double seconds_since_midnight)
    : start_seconds_(seconds_since_midnight), start_(monotonic_now()) {}

long double SystemClock::seconds() const {
  return start_seconds_ + seconds_of(monotonic_now()) - seconds_of(start_);
}

long long SystemClock::tick_index() const { return sixteen::tick_index(seconds()); }

std::uint32_t SystemClock::ticks() { return tick_of_day(tick_index()); }

timespec SystemClock::next_tick_boundary() const {
  // From the midnight scale to the monotonic one: started at 100 s with the clock at 5000, a tick
  // at 100.05 falls at 5000.05.
  const long double at = next_tick_start(seconds()) - start_seconds_ + seconds_of(start_);
  timespec boundary{};
  boundary.tv_sec = static_cast<time_t>(at);
  // One nanosecond late rather than early, so that the count has changed on waking.
  boundary.tv_nsec = static_cast<long>((at - boundary.tv_sec) * 1e9L) + 1;
  // The added nanosecond can turn 999999999 into a full second, which clock_nanosleep rejects.
  if (boundary.tv_nsec >= 1000000000L) boundary.tv_sec += 1, boundary.tv_nsec -= 1000000000L;
  return boundary;
}

bool SystemClock::reached(const timespec& boundary) {
  const timespec now = monotonic_now();
  return now.tv_sec > boundary.tv_sec ||
         (now.tv_sec == boundary.tv_sec && now.tv_nsec >= boundary.tv_nsec);
}

void SystemClock::wait_for_tick_change() {
  const long long from = tick_index();
  while (tick_index() == from) {
    const timespec boundary = next_tick_boundary();
    const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &boundary, nullptr);
    // After a signal the loop sleeps again; any other error returns, perhaps before the change,
    // instead of spinning.
    if (result != 0 && result != EINTR) return;
  }
}

}  // namespace sixteen::host
