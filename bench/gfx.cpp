/*
 * Draws whole-pixel figures with SDL2_gfx into an 8-bit surface and hands the result back as
 * palette indices. Each drawing method turns its colour number into a packed RGBA value and goes
 * through the software renderer, which writes into the surface. The renderer may queue work, so
 * the surface holds the finished picture only after a flush; bytes does that itself before it
 * copies.
 */
#include "gfx.hpp"

#include <SDL.h>
#include <SDL2_gfxPrimitives.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "services/graphics/font.hpp"

namespace sixteen::bench {

namespace {

// SDL2_gfx's colour: red in the lowest byte, alpha in the highest; opaque draws without blending.
Uint32 gfx_colour(std::uint8_t colour) {
  // Only the low four bits choose the palette entry, so 17 gives the same colour as 1. An entry of
  // red 255, green 0, blue 0 becomes 0xFF0000FF.
  const Rgb& c = default_palette[colour & 15];
  return 0xFF000000u | static_cast<Uint32>(c.b) << 16 | static_cast<Uint32>(c.g) << 8 | c.r;
}

// SDL2_gfx takes 16-bit coordinates, so callers must stay within -32768 to 32767 for a value to
// come through unchanged.
Sint16 s16(int v) { return static_cast<Sint16>(v); }

}  // namespace

GfxScreen::GfxScreen(int width, int height) : width_(width), height_(height) {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8);
  if (surface_ == nullptr) throw std::runtime_error(SDL_GetError());
  SDL_Palette* palette = SDL_AllocPalette(16);
  SDL_Color colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = {default_palette[i].r, default_palette[i].g, default_palette[i].b, 255};
  SDL_SetPaletteColors(palette, colours, 0, 16);
  // The palette has to be on the surface before anything is drawn, since the renderer is given RGB
  // colours and the surface stores indices.
  SDL_SetSurfacePalette(surface_, palette);
  SDL_FreePalette(palette);  // the surface keeps its own reference
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (renderer_ == nullptr) throw std::runtime_error(SDL_GetError());
  // The font is a setting of the SDL2_gfx library, not of this renderer; text relies on its 8 by
  // 16 cells.
  gfxPrimitivesSetFont(font_8x16, 8, 16);
  clear();
  flush();
}

GfxScreen::~GfxScreen() {
  // The renderer draws into the surface, so it goes first.
  SDL_DestroyRenderer(renderer_);
  SDL_FreeSurface(surface_);
}

void GfxScreen::pixel(int x, int y, std::uint8_t colour) {
  pixelColor(renderer_, s16(x), s16(y), gfx_colour(colour));
}

void GfxScreen::line(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  lineColor(renderer_, s16(x1), s16(y1), s16(x2), s16(y2), gfx_colour(colour));
}

void GfxScreen::box(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  rectangleColor(renderer_, s16(x1), s16(y1), s16(x2), s16(y2), gfx_colour(colour));
}

void GfxScreen::fill(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  boxColor(renderer_, s16(x1), s16(y1), s16(x2), s16(y2), gfx_colour(colour));
}

void GfxScreen::ellipse(int cx, int cy, int rx, int ry, std::uint8_t colour) {
  // Equal radii take the library's circle routine, so the two kinds of figure may run different
  // code.
  if (rx == ry) circleColor(renderer_, s16(cx), s16(cy), s16(rx), gfx_colour(colour));
  else ellipseColor(renderer_, s16(cx), s16(cy), s16(rx), s16(ry), gfx_colour(colour));
}

void GfxScreen::clear() {
  // Both corners belong to the box, hence the - 1.
  boxColor(renderer_, 0, 0, s16(width_ - 1), s16(height_ - 1), gfx_colour(0));
}

void GfxScreen::text(int row, int column, std::string_view text) {
  // Rows and columns count from 1: row 2, column 3 starts at x 16, y 16, and five characters there
  // cover x 16 to 55 and y 16 to 31.
  const int x = (column - 1) * 8, y = (row - 1) * 16;
  boxColor(renderer_, s16(x), s16(y), s16(x + 8 * static_cast<int>(text.size()) - 1), s16(y + 15),
           gfx_colour(0));
  // stringColor needs a terminating zero, which a string_view does not promise. It draws only the
  // glyphs' own pixels, so the box before it wipes what the cells held.
  const std::string s(text);
  stringColor(renderer_, s16(x), s16(y), s.c_str(), gfx_colour(15));
}

void GfxScreen::replay(const std::vector<Op>& ops) {
  for (const Op& op : ops) {
    switch (op.figure) {
      case Figure::pixel: pixel(op.a, op.b, op.colour); break;
      case Figure::line: line(op.a, op.b, op.c, op.d, op.colour); break;
      case Figure::box: box(op.a, op.b, op.c, op.d, op.colour); break;
      case Figure::fill: fill(op.a, op.b, op.c, op.d, op.colour); break;
      case Figure::ellipse: ellipse(op.a, op.b, op.c, op.d, op.colour); break;
      case Figure::clear: clear(); break;
    }
  }
}

void GfxScreen::flush() { SDL_RenderFlush(renderer_); }

std::vector<std::uint8_t> GfxScreen::bytes() {
  flush();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) *
                                static_cast<std::size_t>(height_));
  SDL_LockSurface(surface_);
  // Copied row by row, because a surface's pitch may be larger than its width.
  for (int y = 0; y < height_; ++y)
    std::memcpy(&out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)],
                static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch,
                static_cast<std::size_t>(width_));
  SDL_UnlockSurface(surface_);
  return out;
}

}  // namespace sixteen::bench
