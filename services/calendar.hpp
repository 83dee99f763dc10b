// The tick clock's calendar: the tick a moment of the day falls in, and when the next one
// begins. Pure arithmetic on seconds since a midnight, for every clock that reads the time of
// day (the system's, the browser's) and for the constants the build writes for the page.
//
// The count runs from 0 at midnight, rising ticks_per_second times a second; every tick that
// begins before the next midnight belongs to the day, so its last tick is short: it ends at
// midnight, where the count goes back to 0.
#pragma once

#include <cstdint>

namespace sixteen {

inline constexpr long double ticks_per_second = 18.20648193359375L;
inline constexpr long double seconds_per_tick = 1 / ticks_per_second;
inline constexpr long double seconds_per_day = 86400;

namespace calendar_detail {

constexpr long long floor_of(long double x) {
  const auto whole = static_cast<long long>(x);
  return static_cast<long double>(whole) > x ? whole - 1 : whole;
}

constexpr long long ceiling_of(long double x) {
  const auto whole = static_cast<long long>(x);
  return static_cast<long double>(whole) < x ? whole + 1 : whole;
}

}  // namespace calendar_detail

inline constexpr auto ticks_per_day =
    static_cast<std::uint32_t>(calendar_detail::ceiling_of(seconds_per_day * ticks_per_second));
static_assert(ticks_per_day == 1573041);

// The tick of the day at `seconds` since its midnight (0 to 86400): the whole part of seconds x
// the rate, the day's last at most.
constexpr long long day_tick(long double seconds) {
  const long long tick = calendar_detail::floor_of(seconds * ticks_per_second);
  return tick < ticks_per_day ? tick : ticks_per_day - 1;
}

// The ticks from one midnight to `seconds` after it, not wrapped: the whole days' ticks before,
// plus the day's own. Two moments are in the same tick when theirs are equal.
constexpr long long tick_index(long double seconds) {
  const auto day = static_cast<long double>(calendar_detail::floor_of(seconds / seconds_per_day));
  return static_cast<long long>(day) * ticks_per_day + day_tick(seconds - day * seconds_per_day);
}

// The tick count a clock shows at a tick index.
constexpr std::uint32_t tick_of_day(long long index) {
  return static_cast<std::uint32_t>(index % ticks_per_day);
}

// When the tick after the one at `seconds` begins, in seconds since the same midnight: the next
// midnight after the day's last tick.
constexpr long double next_tick_start(long double seconds) {
  const auto day = static_cast<long double>(calendar_detail::floor_of(seconds / seconds_per_day));
  const long long next = day_tick(seconds - day * seconds_per_day) + 1;
  return day * seconds_per_day + (next < ticks_per_day ? next / ticks_per_second : seconds_per_day);
}

// Seconds since midnight a hair after tick `tick` (of the day, wrapped) begins, so that the whole
// part of the product is that tick: where a clock started at a given tick stands.
constexpr long double within_tick(std::uint32_t tick) {
  return (tick % ticks_per_day + 1e-6L) * seconds_per_tick;
}

}  // namespace sixteen
