// Turns frames into the bytes that show them, on the rendering thread: kitty images of the
// tiles that changed, a sixel image through chafa, or chafa's symbols for the cells that changed.
// A frame's bytes leave the cursor somewhere in the picture and, for symbols, the colours of its
// last cell; hiding the cursor is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chafa_library.hpp"
#include "kitty_images.hpp"
#include "picture_model.hpp"

namespace sixteen::terminal {

struct Job {
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0;
  Layout layout;
  bool full = true;  // the terminal shows none of the picture: draw every cell
  // Nothing has set the terminal's colours since the frame before: they are as it left them.
  bool colours_kept = false;
};

class Renderer {
 public:
  // Only once chafa::load() has given the functions (Picture::open does).
  Renderer(Output output, bool unicode, ChafaTermInfo* term_info)
      : library_(chafa::loaded()), output_(output), unicode_(unicode), term_info_(term_info) {}
  ~Renderer() { release(); }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  std::string render(const Job& job);

 private:
  void configure(const Job& job);
  ChafaCanvas* canvas_for(int columns, int rows);
  bool changed_cells(int& left, int& top, int& right, int& bottom) const;
  void release();
  void symbols(std::string& out, ChafaCanvas* canvas, bool full, int left, int top, int columns,
               int rows);

  const chafa::Functions& library_;
  Output output_;
  bool unicode_;
  ChafaTermInfo* term_info_;
  bool configured_ = false;
  ChafaCanvasConfig* config_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
  int canvas_columns_ = 0, canvas_rows_ = 0;
  ChafaSymbolMap* symbol_map_ = nullptr;
  Layout layout_;
  int width_ = 0, height_ = 0;
  std::vector<Cell> cells_;
  int foreground_ = -2, background_ = -2;  // as the terminal has them; -2 not known
  std::vector<std::uint8_t> rgba_;
  ImageGeometry image_;                 // sixels' image
  std::vector<std::uint8_t> previous_;  // the points of the frame rendered last
  KittyImages kitty_;
};

}  // namespace sixteen::terminal
