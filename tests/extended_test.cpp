// The extended precision of Real's arithmetic and of the services' conversions gives the same
// results in every format it may have: built natively (Extended is x86's 80-bit long double) and
// for WebAssembly (double, long double a 128-bit format), these compare each computation with
// its result in the other format, or with the exact result worked out in integers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "harness.hpp"
#include "services/sixteen.hpp"

namespace sixteen {
namespace {

float float_of_bits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::uint32_t bits_of(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

bool same(float a, float b) { return bits_of(a) == bits_of(b) || (a != a && b != b); }

// Floats of every size and sign, and those a rounding finds hardest: the ends of the range,
// whole numbers around 2^24, ones with one bit set or all of them.
std::vector<float> operands() {
  std::vector<float> out = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            0.5f,
                            3.0f,
                            0x1p-24f,
                            0x1p24f,
                            16777215.0f,
                            16777218.0f,
                            0x1.fffffep0f,
                            0x1.000002p0f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 random(20240607);  // 32-bit draws
  for (int i = 0; i < 1500; ++i) {
    auto bits = static_cast<std::uint32_t>(random());
    if (i % 3 == 0)
      bits =
          (bits & 0x807FFFFF) | static_cast<std::uint32_t>((103 + random() % 48) << 23);  // near 1
    if (i % 5 == 0) bits |= 0x007FFFF0;  // a mantissa of ones: a sum's carry, a half-way tail
    out.push_back(float_of_bits(bits));
  }
  return out;
}

// A Real's + - * / of two Reals, stored: the same float when the extended result is a long
// double or a double, for every pair (a format of 2 * 24 + 2 bits or more rounds to the same
// float twice as once; x86's long double has 64, WebAssembly's 113, double 53).
TEST(Extended, OneOperationOnTwoRealsStoresTheSameInEitherFormat) {
  const std::vector<float> values = operands();
  for (float a : values)
    for (float b : values) {
      const Real x = a, y = b;
      const float in_double[] = {static_cast<float>(static_cast<double>(a) + b),
                                 static_cast<float>(static_cast<double>(a) - b),
                                 static_cast<float>(static_cast<double>(a) * b),
                                 static_cast<float>(static_cast<double>(a) / b)};
      const float in_long_double[] = {static_cast<float>(static_cast<long double>(a) + b),
                                      static_cast<float>(static_cast<long double>(a) - b),
                                      static_cast<float>(static_cast<long double>(a) * b),
                                      static_cast<float>(static_cast<long double>(a) / b)};
      const Real stored[] = {x + y, x - y, x * y, x / y};
      for (int op = 0; op < 4; ++op) {
        ASSERT_TRUE(same(in_double[op], in_long_double[op]) &&
                    same(stored[op].stored(), in_double[op]))
            << "operation " << op << " of " << a << " and " << b;
      }
    }
}

// The programs' random whole numbers, the whole part of random_unit times N plus 1: for a spread
// of the values random_unit can give (multiples of 2^-24 below 1, the largest among them) and
// every N they use, exact in double as in long double, and stored so by Real.
TEST(Extended, RandomWholeNumbersAreExact) {
  for (int n : {638, 350, 25, 16, 15, 10}) {
    SCOPED_TRACE(n);
    auto exact_for = [n](std::uint32_t k) {
      const float unit = static_cast<float>(k) * 0x1p-24f;
      const Real whole = whole_part(Real(unit) * n) + 1;
      const double in_double = std::floor(static_cast<double>(unit) * n) + 1;
      const long double exact = std::floor(static_cast<long double>(k) * n / 0x1p24L) + 1;
      return same(whole.stored(), static_cast<float>(exact)) && in_double == exact;
    };
    EXPECT_TRUE(exact_for((1u << 24) - 1));
    for (std::uint32_t k = 0; k < (1u << 24); k += 61)
      if (!exact_for(k)) {
        ADD_FAILURE() << k << "/2^24";
        break;
      }
  }
}

// A number wider than Extended is rounded to a Real once: 1 + 2^-24 + 2^-60 lies just above the
// half-way point between two floats, where rounding it to a double first would land on the half
// and then go to the even float, 1.
TEST(Extended, AnyNumberIsStoredWithOneRounding) {
  if (LDBL_MANT_DIG < 61) GTEST_SKIP() << "long double cannot hold 1 + 2^-60";
  EXPECT_EQ(Real(1.0L + 0x1p-24L + 0x1p-60L).stored(), 0x1.000002p0f);
  EXPECT_EQ(Real(-1.0L - 0x1p-24L - 0x1p-60L).stored(), -0x1.000002p0f);
  EXPECT_EQ(Real(16777217).stored(), 16777216.0f);   // a half: to the even one
  EXPECT_EQ(Real(16777219u).stored(), 16777220.0f);  // a half: to the even one
}

// clock_seconds: for every tick of the day, the float nearest tick / 18.20648193359375 (65536 /
// 1193180 seconds a tick), worked out in integers.
TEST(Extended, ClockSecondsIsTheNearestFloatForEveryTick) {
  struct SetClock : memory::VirtualClock {
    std::uint32_t ticks() override { return tick; }
    std::uint32_t tick = 0;
  } clock;
  memory::NullDisplay display;
  memory::ScriptKeyboard keyboard;
  memory::RecordingSpeaker speaker(clock);
  Session session({display, keyboard, clock, speaker});
  for (clock.tick = 0; clock.tick < ticks_per_day; ++clock.tick) {
    // tick * 16384 / 298295, to 24 significant bits, a remainder of exactly half to the even.
    const std::uint64_t numerator = std::uint64_t{clock.tick} * 16384, denominator = 298295;
    float nearest = 0;
    if (numerator != 0) {
      int shift = 0;
      while ((numerator << shift) / denominator < (1u << 23)) ++shift;
      std::uint64_t m = (numerator << shift) / denominator;
      const std::uint64_t twice_rest = 2 * ((numerator << shift) % denominator);
      if (twice_rest > denominator || (twice_rest == denominator && (m & 1))) ++m;
      nearest = std::ldexp(static_cast<float>(m), -shift);
    }
    const float seconds = session.clock_seconds().stored();
    if (seconds != nearest) {
      ADD_FAILURE() << "tick " << clock.tick << ": " << seconds << ", not " << nearest;
      break;
    }
  }
}

// pause: seconds times 18.20648193359375 ticks, exact, then halves to the even tick count. The
// halves of the range are the odd multiples of 8192 seconds.
TEST(Extended, PauseRoundsExactHalfTicksToEven) {
  struct Case {
    float seconds;
    std::uint64_t ticks;
  };
  for (const Case& c :
       {Case{8192, 149148}, Case{24576, 447442}, Case{40960, 745738}, Case{57344, 1044032},
        Case{73728, 1342328}, Case{0x1.fffffep12f, 149147}, Case{0x1.000002p13f, 149148}}) {
    SCOPED_TRACE(c.seconds);
    testing::Harness h;
    h.session.pause(c.seconds);
    EXPECT_EQ(h.clock.waited(), c.ticks);
  }
}

}  // namespace
}  // namespace sixteen
