// libchafa, which draws the terminal's pictures, loaded the first time a picture is tried: with
// GLib under it, it is most of what the dynamic loader would otherwise map at every start, a
// picture drawn or not. Its header gives the functions' types; the table below their addresses.
#pragma once

#include <chafa.h>

#include <string>

namespace sixteen::terminal::chafa {

// What the terminal uses of libchafa, and of GLib through it.
#define SIXTEEN_CHAFA_FUNCTIONS(F)                 \
  F(chafa_set_n_threads)                           \
  F(chafa_term_db_get_default)                     \
  F(chafa_term_db_detect)                          \
  F(chafa_term_info_have_seq)                      \
  F(chafa_term_info_set_seq)                       \
  F(chafa_term_info_unref)                         \
  F(chafa_canvas_config_new)                       \
  F(chafa_canvas_config_unref)                     \
  F(chafa_canvas_config_set_canvas_mode)           \
  F(chafa_canvas_config_set_dither_mode)           \
  F(chafa_canvas_config_set_preprocessing_enabled) \
  F(chafa_canvas_config_set_pixel_mode)            \
  F(chafa_canvas_config_set_cell_geometry)         \
  F(chafa_canvas_config_set_geometry)              \
  F(chafa_canvas_config_set_symbol_map)            \
  F(chafa_canvas_config_set_work_factor)           \
  F(chafa_symbol_map_new)                          \
  F(chafa_symbol_map_unref)                        \
  F(chafa_symbol_map_add_by_tags)                  \
  F(chafa_canvas_new)                              \
  F(chafa_canvas_unref)                            \
  F(chafa_canvas_draw_all_pixels)                  \
  F(chafa_canvas_print)                            \
  F(chafa_canvas_get_char_at)                      \
  F(chafa_canvas_get_raw_colors_at)                \
  F(g_string_free)

struct Functions {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a declarator's name cannot be parenthesized
#define SIXTEEN_CHAFA_POINTER(name) decltype(&::name) name;
  SIXTEEN_CHAFA_FUNCTIONS(SIXTEEN_CHAFA_POINTER)
#undef SIXTEEN_CHAFA_POINTER
};

// The functions, libchafa loaded at the first call (never unloaded: its threads' state and
// GLib's stay until the process ends); null when it cannot be, with the reason in a line.
const Functions* load(std::string& why_not);

// For the code that runs only once load() has given the functions: the picture's renderer.
const Functions& loaded();

}  // namespace sixteen::terminal::chafa
