#include "system_clock.hpp"

#include <cerrno>
#include <cmath>

namespace sixteen::host {

namespace {

constexpr long double seconds_per_day = 86400;

long double seconds_of(const timespec& t) { return t.tv_sec + t.tv_nsec / 1e9L; }

timespec monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// The tick count at `seconds` since local midnight: the whole part of seconds x the rate. The
// last tick of a day is short: it ends at midnight.
long long day_tick(long double seconds) {
  const auto tick = static_cast<long long>(std::floor(seconds * ticks_per_second));
  return tick < ticks_per_day ? tick : ticks_per_day - 1;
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

long long SystemClock::tick_index() const {
  const long double now = seconds();
  const long double day = std::floor(now / seconds_per_day);
  return static_cast<long long>(day) * ticks_per_day + day_tick(now - day * seconds_per_day);
}

std::uint32_t SystemClock::ticks() {
  return static_cast<std::uint32_t>(tick_index() % ticks_per_day);
}

timespec SystemClock::next_tick_boundary() const {
  const long double now = seconds();
  const long double day = std::floor(now / seconds_per_day);
  const long long next = day_tick(now - day * seconds_per_day) + 1;
  const long double at = day * seconds_per_day +
                         (next < ticks_per_day ? next / ticks_per_second : seconds_per_day) -
                         start_seconds_ + seconds_of(start_);
  timespec boundary{};
  boundary.tv_sec = static_cast<time_t>(at);
  // One nanosecond late rather than early, so that the count has changed on waking.
  boundary.tv_nsec = static_cast<long>((at - boundary.tv_sec) * 1e9L) + 1;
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
    if (result != 0 && result != EINTR) return;
  }
}

}  // namespace sixteen::host
