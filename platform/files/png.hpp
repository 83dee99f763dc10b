// Writes a screen image (colour indices into the default palette) as an indexed PNG file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sixteen::files {

// Returns an empty string on success, else what went wrong. The file appears complete or not at
// all (see output_file.hpp).
std::string write_png(const std::string& path, int width, int height,
                      std::span<const std::uint8_t> indices);

}  // namespace sixteen::files

namespace sixteen::headless {
using files::write_png;  // the headless tool's name for it
}  // namespace sixteen::headless
