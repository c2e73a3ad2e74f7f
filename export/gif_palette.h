// The GIF coder's colour map and the palette indices of a picture. The map
// is exact: black, white, the help lines' blue and the prompt's red are
// all the program draws, and the paper's coloured side where it has one,
// so nothing is dithered; on a transparent background one more index
// stands for nothing.
#pragma once

#include "export/picture.h"

#include <cstdint>
#include <vector>

// The colour map of a look: the colours it draws, the most used first, so
// that a frame whose pixels use only the first four is coded with 2-bit
// codes (the code size is chosen frame by frame). On a transparent
// background one entry stands for "nothing": every frame names it as its
// transparent index.
struct GifPalette {
    int entries = 0; // the map's size: 4 or 8
    uint8_t rgb[8 * 3] = {};
    uint8_t ofCorner[8] = {}; // by the top bit of red, green and blue: the nearest colour drawn
    int paper = -1;           // the paper's coloured side, where it has one
    int transparent = -1;     // on a transparent background
    int background = 0;       // the logical screen's
};

GifPalette paletteOf(Background background, const PaperColour& colour);

// The palette indices of `picture` into `indices`, rows top-down as GIF
// has them. A row the same as in `before` (the picture of
// `beforeIndices`, or empty) is copied from there; `before` is then made
// `picture` (only the rows that differ are copied).
void indexPicture(const Picture& picture, const GifPalette& palette, const PaperColour& colour,
                  std::vector<uint8_t>& before, const std::vector<uint8_t>& beforeIndices,
                  std::vector<uint8_t>& indices);
