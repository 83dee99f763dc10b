#include "random.hpp"

#include <cstring>

namespace sixteen {

void RandomSequence::restart(std::uint64_t seed) {
  state_ = 0;
  next();
  state_ += seed;
  next();
}

void RandomSequence::seed(float x) {
  if (x == 0) x = 0;  // -0 and +0 are the same Real
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  restart(bits);
}

}  // namespace sixteen
