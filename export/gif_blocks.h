// The GIF file's blocks as bytes: the header with the colour map and the
// loop, and before each frame's image data its graphic control and image
// descriptor. Numbers are little-endian, 16 bits.
#pragma once

#include "export/gif_palette.h"

#include <cstdint>
#include <vector>

// A rectangle of the logical screen, in pixels from its top-left corner;
// none when `width` is 0.
struct GifRectangle {
    int left = 0, top = 0, width = 0, height = 0;
};

// The header, the logical screen (`width` x `height`, the palette's map
// as the global colour table, its background) and the extension that
// loops the animation for ever.
void putGifHead(std::vector<uint8_t>& out, int width, int height, const GifPalette& palette);

// A frame's graphic control: its disposal (gifKeepFrame or gifClearFrame),
// its delay in hundredths of a second and its transparent index (-1 for
// none).
void putGraphicControl(std::vector<uint8_t>& out, int disposal, int delay, int transparent);

// The image descriptor of a frame that covers `area`, with no colour map
// of its own and not interlaced.
void putImageDescriptor(std::vector<uint8_t>& out, const GifRectangle& area);
