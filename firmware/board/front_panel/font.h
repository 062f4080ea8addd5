// The front display's glyphs of 5 by 5 dots. No two are alike.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zor {

inline constexpr int kGlyphSize = 5;

// The rows from the top down; bit 4 is the leftmost dot.
using Glyph = std::array<uint8_t, kGlyphSize>;

// Every other character shows as a blank.
inline constexpr std::string_view kFontCharacters =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-.abcdefghijklmnopqrstuvwxyz%<>\\:?";

// Thirteen glyphs to a band, in the order of kFontCharacters.
inline constexpr std::string_view kFontPicture[][kGlyphSize] = {
    {".###. ..#.. ####. ####. ...#. ##### .###. ##### .###. .###. ..#.. ####. .####",
     "#..## .##.. ....# ....# #..#. #.... #.... ....# #...# #...# .#.#. #...# #....",
     "#.#.# ..#.. .###. .###. ##### ####. ####. ...#. .###. .#### ##### ####. #....",
     "##..# ..#.. #.... ....# ...#. ....# #...# ..#.. #...# ....# #...# #...# #....",
     ".###. .###. ##### ####. ...#. ####. .###. ..#.. .###. .###. #...# ####. .####"},
    {"####. ##### ##### .#### #...# .###. ....# #..#. #.... #...# #...# .###. ####.",
     "#...# #.... #.... #.... #...# ..#.. ....# #.#.. #.... ##.## ##..# #...# #...#",
     "#...# ####. ####. #..## ##### ..#.. ....# ##... #.... #.#.# #.#.# #...# ####.",
     "#...# #.... #.... #...# #...# ..#.. #...# #.#.. #.... #...# #..## #...# #....",
     "####. ##### #.... .#### #...# .###. .###. #..#. ##### #...# #...# .###. #...."},
    {".###. ####. .#### ##### #...# #...# #...# #...# #...# ##### ..#.. ..... .....",
     "#...# #...# #.... ..#.. #...# #...# #...# .#.#. .#.#. ...#. ..#.. ..... .....",
     "#.#.# ####. .###. ..#.. #...# #...# #.#.# ..#.. ..#.. ..#.. ##### ##### .....",
     "#..#. #..#. ....# ..#.. #...# .#.#. ##.## .#.#. ..#.. .#... ..#.. ..... .##..",
     ".##.# #...# ####. ..#.. .###. ..#.. #...# #...# ..#.. ##### ..#.. ..... .##.."},
    {"..... #.... ..... ...#. .##.. ..##. .###. #.... ..#.. ...#. #.... .##.. .....",
     ".###. #.... .###. ...#. #..#. .#... #..#. #.... ..... ..... #..#. ..#.. ##.#.",
     "#..#. ###.. #.... .###. ####. ###.. .###. ###.. .##.. ...#. ###.. ..#.. #.#.#",
     "#..#. #..#. #.... #..#. #.... .#... ...#. #..#. ..#.. #..#. #.#.. ..#.. #.#.#",
     ".#### ###.. .###. .###. .###. .#... .##.. #..#. .###. .##.. #..#. ..##. #...#"},
    {"..... ..... ..... ..... ..... ..... .#... ..... ..... ..... ..... #..#. .....",
     "###.. .##.. ###.. .###. #.##. ..##. ###.. #..#. #...# #...# #..#. #..#. ####.",
     "#..#. #..#. #..#. #..#. ##... .#... .#... #..#. #...# #.#.# .##.. .###. ..#..",
     "#..#. #..#. ###.. .###. #.... ..#.. .#... #..#. .#.#. #.#.# .##.. ...#. .#...",
     "#..#. .##.. #.... ...#. #.... ##... ..##. .###. ..#.. .#.#. #..#. .##.. ####."},
    {"##..# ...#. .#... #.... ..... .###.",  //
     "##.#. ..#.. ..#.. .#... ..#.. #...#",  //
     "..#.. .#... ...#. ..#.. ..... ..##.",  //
     ".#.## ..#.. ..#.. ...#. ..#.. .....",  //
     "#..## ...#. .#... ....# ..... ..#.."},
};

constexpr Glyph GlyphOf(char c) {
  constexpr size_t kGlyphsPerBand = 13;
  Glyph glyph{};
  const size_t index = kFontCharacters.find(c);
  if (index == std::string_view::npos) return glyph;
  for (size_t row = 0; row < glyph.size(); ++row) {
    const std::string_view band_row = kFontPicture[index / kGlyphsPerBand][row];
    for (size_t column = 0; column < kGlyphSize; ++column) {
      const char dot = band_row[index % kGlyphsPerBand * (kGlyphSize + 1) + column];
      glyph[row] = static_cast<uint8_t>(glyph[row] << 1 | (dot == '#'));
    }
  }
  return glyph;
}

// The glyph for a display that is mounted upside down.
constexpr Glyph Turned(const Glyph& upright) {
  Glyph turned{};
  for (int row = 0; row < kGlyphSize; ++row) {
    for (int dot = 0; dot < kGlyphSize; ++dot) {
      if (upright[row] >> dot & 1) turned[kGlyphSize - 1 - row] |= 1 << (kGlyphSize - 1 - dot);
    }
  }
  return turned;
}

}  // namespace zor
