// The tick clock's calendar, which every clock of the time of day counts by: the tick of a
// moment, across days too, the next tick's start, and the day's last tick, cut short by midnight.
#include "services/calendar.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace sixteen {
namespace {

static_assert(day_tick(3600) == 65543 && next_tick_start(0) == 1 / ticks_per_second);

TEST(Calendar, TicksAndTheNextTickStart) {
  constexpr long double day = 86400;
  constexpr std::uint32_t last = 1573040;
  struct Case {
    long double seconds;  // since the first midnight
    long long index;
    std::uint32_t tick;
    long double next;  // when the following tick begins
  };
  const Case cases[] = {
      {0, 0, 0, 1 / ticks_per_second},
      {3600, 65543, 65543, 65544 / ticks_per_second},  // 3600 x 18.2064819... = 65543.3
      {1 / ticks_per_second + 1e-9L, 1, 1, 2 / ticks_per_second},
      {86399.997L, last - 1, last - 1, last / ticks_per_second},
      {86399.999L, last, last, day},  // the last tick begins at 86399.9978 and lasts 2 ms
      {day, last + 1, 0, day + 1 / ticks_per_second},  // midnight: the count goes back to 0
      {day + 3600, last + 1 + 65543, 65543, day + 65544 / ticks_per_second},
      {2 * day - 0.001L, 2LL * last + 1, last, 2 * day},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.seconds));
    EXPECT_EQ(tick_index(c.seconds), c.index);
    EXPECT_EQ(tick_of_day(tick_index(c.seconds)), c.tick);
    EXPECT_DOUBLE_EQ(static_cast<double>(next_tick_start(c.seconds)), static_cast<double>(c.next));
  }
  EXPECT_EQ(ticks_per_day, last + 1);
}

// A clock started at a tick stands inside it, and the count of a tick past the day wraps.
TEST(Calendar, WithinATick) {
  for (std::uint32_t tick : {0u, 1u, 18u, 65543u, 1000003u, 1573040u}) {
    SCOPED_TRACE(tick);
    EXPECT_EQ(day_tick(within_tick(tick)), tick);
    EXPECT_LT(within_tick(tick), next_tick_start(within_tick(tick)));
  }
  EXPECT_EQ(day_tick(within_tick(ticks_per_day + 5)), 5);
}

}  // namespace
}  // namespace sixteen
