// The random sequence of random_unit and seed_random.
//
// Generator: PCG32 (permuted congruential generator, XSH-RR output, 64-bit state, M. E. O'Neill,
// 2014), on the fixed stream `increment`. random_unit takes the top 24 bits of each 32-bit
// output, so every value is a multiple of 2^-24 in [0, 1) and exact in a single-precision Real.
//
// Start state, the same in every run: the generator seeded with `fixed_start`.
// seed_random(x): the generator seeded with the 32-bit pattern of x as a single-precision number
// (-0 taken as +0), so the new state depends only on the Real value x.
#pragma once

#include <cstdint>

namespace sixteen {

class RandomSequence {
 public:
  static constexpr std::uint64_t fixed_start = 0x853C49E6748FEA9BULL;
  static constexpr std::uint64_t increment = 0xDA3E39CB94B95BDBULL;  // odd

  RandomSequence() { restart(fixed_start); }

  float next_unit() { return static_cast<float>(next() >> 8) * 0x1p-24f; }
  void seed(float x);

 private:
  void restart(std::uint64_t seed);
  std::uint32_t next() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + increment;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
    const auto rotation = static_cast<std::uint32_t>(old >> 59U);
    return (xorshifted >> rotation) | (xorshifted << ((32U - rotation) & 31U));
  }

  std::uint64_t state_ = 0;
};

}  // namespace sixteen
