// The renderer: kitty images by tiles, sixels and symbols through chafa.
#include "renderer.hpp"

#include <algorithm>
#include <cstring>

#include "chafa_library.hpp"
#include "escapes.hpp"
#include "services/console/cp866.hpp"

namespace sixteen::terminal {

namespace {

void set_colour(std::string& out, Output output, bool foreground, int code) {
  out += "\x1b[";
  if (output == Output::colours16) {
    // Palette order to the terminal's: black, red, green, yellow, blue, magenta, cyan, white.
    static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int base = (foreground ? 30 : 40) + (code >= 8 ? 60 : 0);
    out += std::to_string(base + ansi[code & 7]);
  } else if (output == Output::colours256) {
    out += foreground ? "38;5;" : "48;5;";
    out += std::to_string(code);
  } else {
    out += foreground ? "38;2;" : "48;2;";
    out += std::to_string(code >> 16 & 0xFF) + ';' + std::to_string(code >> 8 & 0xFF) + ';' +
           std::to_string(code & 0xFF);
  }
  out += 'm';
}

}  // namespace

std::string Renderer::render(const Job& job) {
  bool full = job.full;
  if (!configured_ || !(job.layout == layout_) || job.width != width_ || job.height != height_) {
    configure(job);
    full = true;
  }
  const Frame frame{job.pixels.data(), job.width, job.height};
  std::string out;
  if (full) out += "\x1b[0m\x1b[2J";
  if (full || !job.colours_kept) foreground_ = background_ = -2;
  if (output_ == Output::kitty) {
    kitty_.render(frame, layout_, full, out);
    return out;
  }
  if (output_ == Output::sixels) {
    rgba_.resize(static_cast<std::size_t>(image_.width) * static_cast<std::size_t>(image_.height) *
                 4);
    reduce(frame, image_.width, image_.height, 0, 0, image_.width, image_.height, 4, rgba_.data(),
           static_cast<long>(image_.width) * 4);
    ChafaCanvas* canvas = canvas_for(layout_.width, layout_.height);
    library_.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba_.data(),
                                          image_.width, image_.height, image_.width * 4);
    cup(out, layout_.top, layout_.left);
    GString* image = library_.chafa_canvas_print(canvas, term_info_);
    out.append(image->str, image->len);
    library_.g_string_free(image, TRUE);
    return out;
  }
  // Two by two points a cell, the four shapes a cell's quadrant symbols can show.
  const int width = layout_.width * 2, height = layout_.height * 2;
  rgba_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  reduce(frame, width, height, 0, 0, width, height, 4, rgba_.data(), static_cast<long>(width) * 4);
  // Only the cells within the bounds of what changed go through chafa: a cell's symbol
  // depends on its own four points alone.
  int left = 0, top = 0, right = layout_.width - 1, bottom = layout_.height - 1;
  if (!full && !changed_cells(left, top, right, bottom)) return {};
  previous_.swap(rgba_);
  const int columns = right - left + 1, rows = bottom - top + 1;
  ChafaCanvas* canvas = canvas_for(columns, rows);
  const auto point_row = static_cast<std::size_t>(top) * 2;
  const auto point_column = static_cast<std::size_t>(left) * 2;
  const std::size_t first = (point_row * static_cast<std::size_t>(width) + point_column) * 4;
  library_.chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                        previous_.data() + first, columns * 2, rows * 2, width * 4);
  symbols(out, canvas, full, left, top, columns, rows);
  return out;
}

void Renderer::configure(const Job& job) {
  release();
  configured_ = true;
  layout_ = job.layout;
  width_ = job.width;
  height_ = job.height;
  cells_.assign(static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(layout_.height),
                Cell{});
  previous_.clear();
  if (output_ == Output::kitty) return;  // no chafa: the tiles are the image's own
  config_ = library_.chafa_canvas_config_new();
  library_.chafa_canvas_config_set_canvas_mode(config_, CHAFA_CANVAS_MODE_TRUECOLOR);
  library_.chafa_canvas_config_set_dither_mode(config_, CHAFA_DITHER_MODE_NONE);
  library_.chafa_canvas_config_set_preprocessing_enabled(config_, FALSE);
  if (output_ == Output::sixels) {
    library_.chafa_canvas_config_set_pixel_mode(config_, CHAFA_PIXEL_MODE_SIXELS);
    // The image fills its cells pixel for pixel, up to a size whose frames are still quick to
    // send (sixels show a smaller one smaller).
    image_ = pixel_image(layout_);
    library_.chafa_canvas_config_set_cell_geometry(config_, image_.cell_width, image_.cell_height);
  } else {
    library_.chafa_canvas_config_set_pixel_mode(config_, CHAFA_PIXEL_MODE_SYMBOLS);
    // Quadrants, halves, full and blank: they show the reduced frame exactly, and every
    // terminal font has them. A charset without them gets cells of one colour each.
    symbol_map_ = library_.chafa_symbol_map_new();
    library_.chafa_symbol_map_add_by_tags(
        symbol_map_,
        unicode_ ? static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF |
                                                CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_SPACE)
                 : CHAFA_SYMBOL_TAG_SPACE);
    library_.chafa_canvas_config_set_symbol_map(config_, symbol_map_);
    library_.chafa_canvas_config_set_work_factor(config_, 0.2F);
  }
}

ChafaCanvas* Renderer::canvas_for(int columns, int rows) {
  if (canvas_ != nullptr && canvas_columns_ == columns && canvas_rows_ == rows) return canvas_;
  if (canvas_ != nullptr) library_.chafa_canvas_unref(canvas_);
  library_.chafa_canvas_config_set_geometry(config_, columns, rows);
  canvas_ = library_.chafa_canvas_new(config_);
  canvas_columns_ = columns;
  canvas_rows_ = rows;
  return canvas_;
}

// The bounds of the cells whose points differ from the frame before; false when none do.
bool Renderer::changed_cells(int& left, int& top, int& right, int& bottom) const {
  if (previous_.size() != rgba_.size()) return true;
  const std::size_t row_bytes = static_cast<std::size_t>(layout_.width) * 2 * 4;
  left = layout_.width;
  top = layout_.height;
  right = bottom = -1;
  for (int y = 0; y < layout_.height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * 2 * row_bytes;
    const std::uint8_t* now = rgba_.data() + at;
    const std::uint8_t* before = previous_.data() + at;
    if (std::memcmp(now, before, 2 * row_bytes) == 0) continue;
    for (int x = 0; x < layout_.width; ++x) {
      const std::size_t cell = static_cast<std::size_t>(x) * 8;
      if (std::memcmp(now + cell, before + cell, 8) == 0 &&
          std::memcmp(now + row_bytes + cell, before + row_bytes + cell, 8) == 0)
        continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right >= 0;
}

void Renderer::release() {
  if (canvas_ != nullptr) library_.chafa_canvas_unref(canvas_);
  if (config_ != nullptr) library_.chafa_canvas_config_unref(config_);
  if (symbol_map_ != nullptr) library_.chafa_symbol_map_unref(symbol_map_);
  canvas_ = nullptr;
  config_ = nullptr;
  symbol_map_ = nullptr;
}

// The cells of `canvas` (at `left`, `top` of the picture) that differ from what the terminal
// shows, each run of them after one cursor move.
void Renderer::symbols(std::string& out, ChafaCanvas* canvas, bool full, int left, int top,
                       int columns, int rows) {
  int& foreground = foreground_;
  int& background = background_;
  int at_row = -1, at_column = -1;
  const bool bright_backgrounds_dark = output_ == Output::colours16 && unicode_;
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      const int x = left + cx, y = top + cy;
      Cell cell;
      cell.symbol = library_.chafa_canvas_get_char_at(canvas, cx, cy);
      if (cell.symbol == 0) continue;  // the second half of a wide symbol
      gint fg = 0, bg = 0;
      library_.chafa_canvas_get_raw_colors_at(canvas, cx, cy, &fg, &bg);
      cell.background = colour_code(output_, static_cast<std::uint32_t>(std::max(bg, 0)));
      if (cell.symbol != U' ')
        cell.foreground = colour_code(output_, static_cast<std::uint32_t>(std::max(fg, 0)));
      cell = cheapest_cell(cell, bright_backgrounds_dark);
      Cell& shown = cells_[static_cast<std::size_t>(y * layout_.width + x)];
      if (!full && shown == cell) continue;
      shown = cell;
      // The other way round when that sets fewer colours; never a bright background where the
      // terminal shows it dark.
      const Cell other = swapped(cell);
      const auto changes = [&](const Cell& c) {
        return (c.foreground >= 0 && c.foreground != foreground) +
               (c.background >= 0 && c.background != background);
      };
      if (changes(other) < changes(cell) && !(bright_backgrounds_dark && other.background >= 8))
        cell = other;
      if (at_row != y || at_column != x) cup(out, layout_.top + y, layout_.left + x);
      if (cell.foreground >= 0 && cell.foreground != foreground) {
        set_colour(out, output_, true, cell.foreground);
        foreground = cell.foreground;
      }
      if (cell.background >= 0 && cell.background != background) {
        set_colour(out, output_, false, cell.background);
        background = cell.background;
      }
      append_utf8(out, cell.symbol);
      at_row = y;
      at_column = x + 1;
    }
  }
}

}  // namespace sixteen::terminal
