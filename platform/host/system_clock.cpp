#include "system_clock.hpp"

#include <cerrno>
#include <cmath>

namespace sixteen::host {

namespace {

constexpr long double ticks_per_second = 18.20648193359375L;

long double seconds(const timespec& t) { return t.tv_sec + t.tv_nsec / 1e9L; }

}  // namespace

SystemClock::SystemClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  clock_gettime(CLOCK_MONOTONIC, &start_);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  start_seconds_ = local.tm_hour * 3600.0L + local.tm_min * 60.0L + local.tm_sec + now.tv_nsec / 1e9L;
}

long double SystemClock::elapsed_ticks() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (start_seconds_ + seconds(now) - seconds(start_)) * ticks_per_second;
}

std::uint32_t SystemClock::ticks() {
  return static_cast<std::uint32_t>(std::fmod(std::floor(elapsed_ticks()), ticks_per_day));
}

timespec SystemClock::next_tick_boundary() const {
  const long double next = std::floor(elapsed_ticks()) + 1;
  const long double at = seconds(start_) + next / ticks_per_second - start_seconds_;
  timespec boundary{};
  boundary.tv_sec = static_cast<time_t>(at);
  // One nanosecond late rather than early, so that the count has changed on waking.
  boundary.tv_nsec = static_cast<long>((at - boundary.tv_sec) * 1e9L) + 1;
  if (boundary.tv_nsec >= 1000000000L) boundary.tv_sec += 1, boundary.tv_nsec -= 1000000000L;
  return boundary;
}

bool SystemClock::reached(const timespec& boundary) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > boundary.tv_sec ||
         (now.tv_sec == boundary.tv_sec && now.tv_nsec >= boundary.tv_nsec);
}

void SystemClock::wait_for_tick_change() {
  const timespec boundary = next_tick_boundary();
  while (!reached(boundary)) {
    const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &boundary, nullptr);
    if (result != 0 && result != EINTR) break;
  }
}

}  // namespace sixteen::host
