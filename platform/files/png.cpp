#include "png.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output_file.hpp"
#include "services/graphics/screen.hpp"

namespace sixteen::files {

namespace {

struct Writer {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Writer() { png_destroy_write_struct(&png, &info); }
};

// A failed write says why the system refused it ("No space left on device"), not only that
// libpng's write failed.
void fail(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = errno != 0 ? std::strerror(errno) : message;
  png_longjmp(png, 1);
}

void ignore(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so nothing with a destructor lives in this frame.
bool encode(std::FILE* file, int width, int height, const std::uint8_t* indices,
            std::string* error) {
  Writer w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, fail, ignore);
  if (w.png == nullptr) return false;
  w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) return false;
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_init_io(w.png, file);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i)
    palette[i] = {default_palette[i].r, default_palette[i].g, default_palette[i].b};
  png_set_PLTE(w.png, w.info, palette, 16);
  png_write_info(w.png, w.info);
  png_set_packing(w.png);
  for (int y = 0; y < height; ++y)
    png_write_row(w.png, indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
  png_write_end(w.png, w.info);
  return true;
}

}  // namespace

std::string write_png(const std::string& path, int width, int height,
                      std::span<const std::uint8_t> indices) {
  if (indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return "the image has the wrong size";
  OutputFile file;
  if (std::string error = file.open(path); !error.empty()) return error;
  std::string error = "cannot encode the image";
  errno = 0;
  if (!encode(file.stream(), width, height, indices.data(), &error)) {
    file.discard();
    return path + ": " + error;
  }
  return file.finish();
}

}  // namespace sixteen::files
