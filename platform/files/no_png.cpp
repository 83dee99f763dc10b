// The PNG writer of a build without libpng (the WebAssembly one): every picture is refused.
#include "png.hpp"

namespace sixteen::files {

std::string write_png(const std::string& path, int, int, std::span<const std::uint8_t>) {
  return "cannot write " + path + ": this build of headless writes no PNG files";
}

}  // namespace sixteen::files
