// Bitmap fonts of 8x8, 8x14 and 8x16 pixel cells for the 256 codes of code page 866
// (ASCII, Cyrillic, box drawing, and PC pictographs for codes 1-31).
//
// The glyphs are those of the VGA face of Debian's console fonts (package
// console-setup-linux 1.221, usr/share/consolefonts/FullCyrSlav-VGA*.psf.gz, with eight
// box-drawing glyphs of FullGreek-VGA14.psf.gz). The data is in font_data.cpp, made by
// tools/make_font.py; the licence is in FONT-LICENSE beside this file.
#pragma once
#include <cstdint>
namespace sixteen {
// Rows of each glyph, top row first; bit 7 of a row byte is the leftmost pixel.
extern const std::uint8_t font_8x8[256][8];
extern const std::uint8_t font_8x14[256][14];
extern const std::uint8_t font_8x16[256][16];
}  // namespace sixteen
