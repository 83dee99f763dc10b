#include "random.hpp"

#include <bit>

namespace sixteen {

void RandomSequence::restart(std::uint64_t seed) {
  state_ = 0;
  next();
  state_ += seed;
  next();
}

void RandomSequence::seed(float x) {
  if (x == 0) x = 0;  // -0 and +0 are the same Real
  restart(std::bit_cast<std::uint32_t>(x));
}

}  // namespace sixteen
