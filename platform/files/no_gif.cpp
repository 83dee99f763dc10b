// The GIF encoder of a build without giflib (the WebAssembly one): a recording is refused.
#include <stdexcept>

#include "gif.hpp"

namespace sixteen::gif {

Encoder::Encoder(std::span<const Rgb>) {
  throw std::runtime_error("this build of headless writes no GIF files");
}
bool Encoder::show(std::span<const std::uint8_t>, int, int, Area, Area) { return false; }
void Encoder::hold(std::uint64_t) {}
std::string Encoder::finish() { return {}; }

}  // namespace sixteen::gif
