// The peer: the same figures drawn by SDL2_gfx through SDL's software renderer into an SDL
// surface of 8-bit palette indices with the 16 colours (one byte a pixel, as our frame), so
// that no display is needed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "figures.hpp"

struct SDL_Surface;
struct SDL_Renderer;

namespace sixteen::bench {

class GfxScreen {
 public:
  GfxScreen(int width, int height);
  ~GfxScreen();
  GfxScreen(const GfxScreen&) = delete;
  GfxScreen& operator=(const GfxScreen&) = delete;

  void pixel(int x, int y, std::uint8_t colour);
  void line(int x1, int y1, int x2, int y2, std::uint8_t colour);
  void box(int x1, int y1, int x2, int y2, std::uint8_t colour);
  void fill(int x1, int y1, int x2, int y2, std::uint8_t colour);
  void ellipse(int cx, int cy, int rx, int ry, std::uint8_t colour);
  void clear();
  // Glyphs of `text` from (row, column) on in 8x16 cells: the cells' background, then the text.
  void text(int row, int column, std::string_view text);
  void replay(const std::vector<Op>& ops);
  // Carries out what the renderer has queued.
  void flush();
  std::vector<std::uint8_t> bytes();

 private:
  int width_, height_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace sixteen::bench
