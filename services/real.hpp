// Real: the type of every program variable and service argument.
//
// It stores an IEEE single-precision number and computes in extended precision: any arithmetic
// on a Real yields a long double, and storing the result back into a Real rounds it once.
// `whole_part` is the floor that the programs take themselves; the services round instead.
#pragma once

#include <cmath>

namespace sixteen {

class Real {
 public:
  constexpr Real() = default;
  // Implicit both ways, so that `count = count + 1` reads as the program's own arithmetic.
  constexpr Real(long double value) : value_(static_cast<float>(value)) {}  // NOLINT
  constexpr operator long double() const { return value_; }                 // NOLINT
  constexpr float stored() const { return value_; }

 private:
  float value_ = 0;
};

// The largest whole number not greater than x. rint in the default rounding mode and one step
// down are exact and, unlike floor on a long double, need no switch of the x87 rounding mode.
// The step is subtracted, not branched to: on a program's random values half the branches
// would be mispredicted, and the compiler makes a branch of any select it is shown.
inline long double whole_part(long double x) {
  const long double r = std::rint(x);
  int above = r > x;
#if defined(__x86_64__) || defined(__i386__)
  __asm__("" : "+r"(above));
#endif
  return r - above;
}

}  // namespace sixteen
