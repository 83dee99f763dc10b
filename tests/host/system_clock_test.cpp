// The machine's clock that the real back ends share: ticks since local midnight, and waits that
// end on tick boundaries, across midnight too, without spinning.
#include "platform/host/system_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace sixteen::host {
namespace {

long double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9L;
}

TEST(SystemClock, CountsTicksSinceLocalMidnight) {
  SystemClock clock;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const long double seconds =
      local.tm_hour * 3600.0L + local.tm_min * 60.0L + local.tm_sec + now.tv_nsec / 1e9L;
  const auto expected = static_cast<long long>(std::floor(seconds * ticks_per_second));
  EXPECT_NEAR(static_cast<double>(clock.ticks()), static_cast<double>(expected), 1.0);
}

// Seconds since the start day's midnight at which tick `tick` begins (the day after's, from
// `day` 1).
long double tick_start(std::uint32_t tick, int day) {
  return day * seconds_per_day + tick / ticks_per_second;
}

// Each wait ends on the next tick boundary, never before it; across midnight too, where the
// count goes from the day's last, short tick to 0, which is one more change. Prints how late
// the waits ended (median and worst) and the processor time they used.
TEST(SystemClock, WaitsEndOnTickBoundaries) {
  constexpr int waits = 100;
  const long double start = seconds_per_day - 50.5L / ticks_per_second;  // 50 before midnight
  SystemClock clock(start);
  const long double origin = monotonic_seconds();  // the clock's start, within microseconds
  std::uint32_t tick = clock.ticks();
  int day = 0;
  std::vector<double> late_ms;
  const std::clock_t cpu_before = std::clock();
  for (int i = 0; i < waits; ++i) {
    const std::uint32_t before = clock.ticks();
    const timespec next_boundary = clock.next_tick_boundary();
    if (clock.ticks() == before) {  // the boundary is that of `before`
      const bool last = before == ticks_per_day - 1;
      const long double expected = last ? seconds_per_day : tick_start(before + 1, day);
      const long double given =
          next_boundary.tv_sec + next_boundary.tv_nsec / 1e9L - origin + start;
      EXPECT_NEAR(static_cast<double>(given), static_cast<double>(expected), 1e-4) << "wait " << i;
    }
    clock.wait_for_tick_change();
    const long double woke = monotonic_seconds() - origin + start;  // seconds since midnight
    const std::uint32_t next = clock.ticks();
    const long double read = monotonic_seconds() - origin + start;
    const std::uint32_t following = (tick + 1) % ticks_per_day;
    const int following_day = following == 0 ? 1 : day;
    const long double boundary = tick_start(following, following_day);
    ASSERT_GE(woke + 1e-5L, boundary) << "wait " << i << " ended before its boundary";
    // The count moves on by one, unless the wait was woken after the following tick had ended
    // too: on a loaded machine that happens at the day's last tick, which lasts 2 ms.
    const long double following_end =
        following == ticks_per_day - 1 ? seconds_per_day : tick_start(following + 1, following_day);
    if (next != following) {
      ASSERT_GE(read + 1e-5L, following_end)
          << "wait " << i << ": the count went from " << tick << " to " << next;
    }
    if (next < tick) day = 1;
    tick = next;
    late_ms.push_back(static_cast<double>((woke - boundary) * 1000));
  }
  const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
  std::sort(late_ms.begin(), late_ms.end());
  std::printf(
      "%d waits: ended %.3f ms after the boundary (median), %.3f ms (worst); "
      "processor time %.1f ms in %.1f s\n",
      waits, late_ms[waits / 2], late_ms.back(), cpu_ms,
      waits / static_cast<double>(ticks_per_second));
  EXPECT_LT(cpu_ms, 100);  // sleeping, not spinning
}

}  // namespace
}  // namespace sixteen::host
