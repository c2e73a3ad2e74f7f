// Where a frame differs from what a viewer shows before it, and the
// pixels of that rectangle as the GIF coder reads them: those that show the
// same may be made the transparent index where that gives fewer changes of
// value along the rows (fewestRuns), so that LZW codes longer runs.
#pragma once

#include "export/gif_blocks.h"

#include <cstdint>
#include <vector>

// The smallest rectangle that holds both.
GifRectangle unite(const GifRectangle& a, const GifRectangle& b);

// The smallest rectangle that holds every pixel where `a` and `b` differ.
GifRectangle changedRectangle(const uint8_t* a, const uint8_t* b, int width, int height);

// The smallest rectangle that holds every pixel of `frame` that is drawn
// (not `nothing`) and, if `next` is given, is nothing there.
GifRectangle drawnRectangle(const uint8_t* frame, const uint8_t* next, uint8_t nothing, int width, int height);

// The rectangle's pixels of `frame`, rows in order, as `indices`, and
// `unchanged` (1 where the pixel shows what `canvas` shows; all 0 without
// a canvas).
void cutRectangle(const uint8_t* frame, const uint8_t* canvas, int width, const GifRectangle& area,
                  std::vector<uint8_t>& indices, std::vector<uint8_t>& unchanged);

// Whether some pixel that shows the same (`unchanged`) is not `clear`
// already: only such a pixel can be coded another way.
bool unchangedNotClear(const std::vector<uint8_t>& indices, const std::vector<uint8_t>& unchanged, uint8_t clear);

// The pixels with each unchanged one either kept or made `clear`, chosen so
// that the rows (one sequence, as LZW reads them) change value the fewest
// times: `keptOnTies` where a tie keeps the pixel, `clearOnTies` where it
// makes it clear (the changes are as few either way; the codings may
// differ). A pixel that changed keeps its colour. `from` is scratch space.
void fewestRuns(const std::vector<uint8_t>& indices, const std::vector<uint8_t>& unchanged, uint8_t clear,
                std::vector<uint8_t>& keptOnTies, std::vector<uint8_t>& clearOnTies, std::vector<uint8_t>& from);

// A palette index no pixel that changed uses, or -1.
int freeIndex(const std::vector<uint8_t>& indices, const std::vector<uint8_t>& unchanged, int colours);

// `area` of a picture `width` wide set to `value`.
void clearRectangle(std::vector<uint8_t>& picture, int width, const GifRectangle& area, uint8_t value);
