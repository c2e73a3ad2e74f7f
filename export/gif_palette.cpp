/*
 * Builds the small colour map of a GIF and turns RGBA pictures into one index byte a pixel. The
 * indexing tests pixels against the paper colour itself and takes the index from the map, so both
 * steps need the same colour. Successive pictures share work through the previous picture and its
 * indices, which the caller holds between calls.
 */
#include "export/gif_palette.h"

#include "export/gif_scan.h"

#include <cstring>

GifPalette paletteOf(Background background, const PaperColour& colour)
{
    GifPalette palette;
    int count = 0;
    auto add = [&](uint8_t r, uint8_t g, uint8_t b) {
        palette.rgb[3 * count] = r;
        palette.rgb[3 * count + 1] = g;
        palette.rgb[3 * count + 2] = b;
        return count++;
    };
    const uint8_t black = static_cast<uint8_t>(add(0, 0, 0));
    const uint8_t white = static_cast<uint8_t>(add(255, 255, 255));
    if (background == Background::transparent)
        palette.transparent = add(0, 0, 0);
    // Added ahead of blue and red to keep the model's colours within the first four: on a
    // transparent background with two-sided paper they take 0 to 3, blue 4 and red 5.
    if (colour.twoSided)
        palette.paper = add(colour.r, colour.g, colour.b);
    // The help lines' blue and the prompt's red.
    const uint8_t blue = static_cast<uint8_t>(add(0, 0, 255));
    const uint8_t red = static_cast<uint8_t>(add(255, 0, 0));
    // A GIF colour map's size is a power of two; with 5 or 6 colours the spare entries stay zero.
    palette.entries = count <= 4 ? 4 : 8;
    const uint8_t corners[8] = {black, red, black, red, blue, red, blue, white}; // 000, r, g, rg, b, rb, gb, rgb
    std::memcpy(palette.ofCorner, corners, sizeof corners);
    palette.background = background == Background::white         ? white
                         : background == Background::transparent ? palette.transparent
                                                                 : black;
    return palette;
}

void indexPicture(const Picture& picture, const GifPalette& palette, const PaperColour& colour,
                  std::vector<uint8_t>& before, const std::vector<uint8_t>& beforeIndices,
                  std::vector<uint8_t>& indices)
{
    const int w = picture.width;
    const int h = picture.height;
    indices.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    const bool compare = before.size() == picture.rgba.size() && beforeIndices.size() == indices.size();
    const uint8_t nothing = static_cast<uint8_t>(palette.transparent);
    const uint8_t paper = static_cast<uint8_t>(palette.paper);
    for (int y = 0; y < h; ++y) {
        // GIF rows run top-down, GL's bottom-up.
        const size_t at = static_cast<size_t>(h - 1 - y) * rowBytes;
        const uint8_t* from = &picture.rgba[at];
        uint8_t* to = &indices[static_cast<size_t>(y) * static_cast<size_t>(w)];
        if (compare && std::memcmp(from, &before[at], rowBytes) == 0) {
            std::memcpy(to, &beforeIndices[static_cast<size_t>(y) * static_cast<size_t>(w)], static_cast<size_t>(w));
            continue;
        }
        // Since this row now counts as seen, the next call must get this call's indices as
        // beforeIndices, or matching rows would copy stale ones.
        if (compare)
            std::memcpy(&before[at], from, rowBytes);
        // A pixel, then the pixels after it that are the same (two at a
        // time where they are), all with its index.
        for (int x = 0; x < w;) {
            const uint8_t* p = from + 4 * x;
            const uint32_t value = fourAt(p);
            uint8_t index;
            // Alpha goes first because finishPicture leaves undrawn transparent pixels at 0, 0, 0,
            // which would otherwise turn black. Paper goes before the corners: a grey of 208, 208,
            // 208 has all three top bits set and would turn white.
            if (p[3] == 0)
                index = nothing;
            else if (palette.paper >= 0 && p[0] == colour.r && p[1] == colour.g && p[2] == colour.b)
                index = paper;
            else
                index = palette.ofCorner[(p[0] >> 7) | ((p[1] >> 7) << 1) | ((p[2] >> 7) << 2)];
            const uint64_t twice = value | (static_cast<uint64_t>(value) << 32);
            int end = x + 1;
            // For five equal pixels end goes 1, 3, 5; for four it stops at 3 and the single test
            // adds the last.
            while (end + 2 <= w && eightAt(from + 4 * end) == twice)
                end += 2;
            if (end < w && fourAt(from + 4 * end) == value)
                ++end;
            std::memset(to + x, index, static_cast<size_t>(end - x));
            x = end;
        }
    }
    if (!compare)
        before = picture.rgba;
}
