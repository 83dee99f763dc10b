// Fuzz target: the PNG writer of the headless tool.
//
// The first two bytes give the image's width (1-256) and height (1-64), the third says whether
// the image is given with too few indices; the rest are the indices, repeated as needed. An image
// of the right size is written into a scratch folder and read back with libpng: the same size,
// the default palette, and every pixel its index's low four bits (the screen's colours are 0-15).
// An image of the wrong size is refused with a message and writes nothing.
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "check.hpp"
#include "platform/files/png.hpp"
#include "scratch.hpp"
#include "services/graphics/screen.hpp"

namespace sixteen::fuzz {
namespace {

struct Image {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> indices;
};

// libpng reports errors by longjmp, so nothing with a destructor is made after the setjmp.
bool read_png(std::FILE* file, Image& image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_get_IHDR(png, info, &image.width, &image.height, &image.bit_depth, &image.colour_type,
               nullptr, nullptr, nullptr);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  image.palette.assign(colours, colours + count);
  png_set_packing(png);
  image.indices.resize(static_cast<std::size_t>(image.width) * image.height);
  for (png_uint_32 y = 0; y < image.height; ++y)
    png_read_row(png, image.indices.data() + static_cast<std::size_t>(y) * image.width, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace
}  // namespace sixteen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sixteen;
  using namespace sixteen::fuzz;
  if (size < 3) return 0;
  const int width = 1 + data[0], height = 1 + data[1] % 64;
  const bool short_image = (data[2] & 1) != 0;
  const std::uint8_t* given = data + 3;
  const std::size_t given_size = size - 3;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> indices(short_image ? given_size % pixels : pixels);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = given_size == 0 ? static_cast<std::uint8_t>(i) : given[i % given_size];

  const std::string& folder = scratch_folder();
  const std::string path = folder + "/shot.png";
  const std::string error = headless::write_png(path, width, height, indices);
  const std::string sized = std::to_string(width) + "x" + std::to_string(height);
  if (short_image) {
    FUZZ_CHECK(error == "the image has the wrong size", "a short image is not refused",
               sized + ": " + shown(error));
    FUZZ_CHECK(folder_entries() == 0, "a refused image left a file", sized);
    return 0;
  }
  FUZZ_CHECK(error.empty(), "the image is not written", sized + ": " + shown(error));
  FUZZ_CHECK(folder_entries() == 1, "the folder has more than the image", sized);

  std::FILE* file = std::fopen(path.c_str(), "rb");
  FUZZ_CHECK(file != nullptr, "the image cannot be opened", path);
  Image image;
  const bool read = read_png(file, image);
  std::fclose(file);
  ::unlink(path.c_str());
  FUZZ_CHECK(read, "libpng cannot read the image", sized);
  FUZZ_CHECK(image.width == static_cast<png_uint_32>(width) &&
                 image.height == static_cast<png_uint_32>(height),
             "the image has another size",
             std::to_string(image.width) + "x" + std::to_string(image.height) + " for " + sized);
  FUZZ_CHECK(image.colour_type == PNG_COLOR_TYPE_PALETTE && image.bit_depth == 4,
             "the image is not 16 indexed colours");
  FUZZ_CHECK(image.palette.size() == 16, "the palette has not 16 colours");
  for (std::size_t i = 0; i < 16; ++i)
    FUZZ_CHECK(image.palette[i].red == default_palette[i].r &&
                   image.palette[i].green == default_palette[i].g &&
                   image.palette[i].blue == default_palette[i].b,
               "a colour of the palette differs", std::to_string(i));
  for (std::size_t i = 0; i < pixels; ++i)
    FUZZ_CHECK(image.indices[i] == (indices[i] & 15), "a pixel differs",
               sized + " at " + std::to_string(i % static_cast<std::size_t>(width)) + "," +
                   std::to_string(i / static_cast<std::size_t>(width)));
  return 0;
}
