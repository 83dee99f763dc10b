// Real: the type of every program variable and service argument.
//
// It stores an IEEE single-precision number and computes in extended precision: any arithmetic
// on a Real yields an Extended, and storing the result back into a Real rounds it once.
// `whole_part` is the floor that the programs take themselves; the services round instead.
#pragma once

#include <cfloat>
#include <cmath>
#include <type_traits>

namespace sixteen {

// The extended precision: the 80-bit format of x86's long double, 64 significant bits. Where
// long double is another format (on WebAssembly a 128-bit one, done in software at a hundredth
// of the speed), double, which gives the same results as the 80-bit format for everything a
// program computes here: each stored expression is one operation on two single-precision
// values, which both formats round correctly before the store rounds again (a format of at
// least 2 * 24 + 2 bits rounds +, -, * and / of floats to the same float twice as once), or it
// is exact in both (a float times a whole number below 2^29, its whole part, a comparison).
// tests/extended_test.cpp checks the cases and the services' own conversions on both.
#if LDBL_MANT_DIG == 64
using Extended = long double;
#else
using Extended = double;
#endif

class Real {
 public:
  constexpr Real() = default;
  // Implicit both ways, so that `count = count + 1` reads as the program's own arithmetic. Any
  // number is rounded to single precision once, a long double too where Extended is narrower.
  template <class Number>
  requires std::is_arithmetic_v<Number>
  constexpr Real(Number value) : value_(static_cast<float>(value)) {}  // NOLINT
  constexpr operator Extended() const { return value_; }               // NOLINT
  constexpr float stored() const { return value_; }

 private:
  float value_ = 0;
};

// The largest whole number not greater than x.
inline Extended whole_part(Extended x) {
#if defined(__x86_64__) || defined(__i386__)
  // rint in the default rounding mode and one step down are exact and, unlike floor on a long
  // double, need no switch of the x87 rounding mode. The step is subtracted, not branched to:
  // on a program's random values half the branches would be mispredicted, and the compiler
  // makes a branch of any select it is shown.
  const Extended r = std::rint(x);
  int above = r > x;
  __asm__("" : "+r"(above));
  return r - above;
#else
  return std::floor(x);  // one instruction on WebAssembly
#endif
}

}  // namespace sixteen
