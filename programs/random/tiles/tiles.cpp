// tiles: a grid of 713 random-coloured tiles, one a tick, on the mode 12 screen.
#include "programs/programs.hpp"
#include "services/sixteen.hpp"

namespace sixteen::programs {

void tiles(Session& s) {
  Real tile_left = 0, tile_top = 0, tile_right = 0, tile_bottom = 0, tile_colour = 0;
  s.set_screen_mode(12);
  tile_left = 10;
  tile_top = 10;
  tile_right = 20;
  tile_bottom = 20;
  do {
    // Right edges run from 20 to 620, 31 tiles a row, and bottom edges from 20 to 460, 23 rows:
    // 713 in all.
    do {
      tile_colour = whole_part(s.random_unit() * 16);
      s.fill_box(tile_left, tile_top, tile_right, tile_bottom, tile_colour);
      tile_left = tile_left + 20;
      tile_right = tile_right + 20;
      s.pause(0.05);
    } while (tile_right <= 620);
    // Without this reset tile_right would stay past 620, and as the inner loop tests only after
    // drawing, each later row would get a single tile.
    tile_left = 10;
    tile_right = 20;
    tile_top = tile_top + 20;
    tile_bottom = tile_bottom + 20;
  } while (tile_bottom <= 460);
  s.pause(2);
  s.clear_screen();
  [[maybe_unused]] Real exit_value = s.input_number("press ENTER to exit. exit");
  s.end_program();
}

}  // namespace sixteen::programs
