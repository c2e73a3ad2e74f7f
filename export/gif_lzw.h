// LZW as GIF codes it: the codes of a frame's pixels, as long as the code
// table allows, in sub-blocks. The table can be kept when full (giflib
// always clears it), which codes a picture that goes on as it began
// shorter; and where a pixel may be read two ways (itself, or the index a
// frame names transparent where it shows the same either way), each code
// is the longest string the pixels can be read as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The codes that stand for a run of one value (c, cc, ccc, ...): each
// code's length as such a run (0 where it is none) and value, and by
// value the code of each length up to the longest in the table. A value's
// run of some length enters the table only after the one a pixel shorter,
// so every length up to the longest is there.
struct RunCodes {
    std::vector<uint16_t> length; // by code
    std::vector<uint8_t> value;   // by code
    std::vector<uint16_t> code;   // [value * (gifLargestCode + 2) + length]
    std::vector<int> longest;     // by value

    void reset(int alphabet);
    // `next`, the string `before` and the pixel `pixel`, entered in the table.
    void add(int before, uint8_t pixel, int next);
};

// The coder's scratch space: the code table, table[code * alphabet +
// pixel] the code of that string and pixel or 0, and its runs.
struct LzwSpace {
    std::vector<uint16_t> table;
    RunCodes runs;
};

// How compressLzw ended: whether the code table filled (before the end,
// or before it gave up), and whether it gave up at the length it was not
// to reach.
struct Coded {
    bool filled = false;
    bool tooLong = false;
};

// The pixels (each below 2^minCodeSize) as GIF image data: the minimum
// code size, the sub-blocks, the terminator, appended to `out`. Each code
// is the longest string of the table the pixels can be read as (a pixel
// either as itself or, where `others` is given and differs there, as its
// value in `others`). When the code table is full it is cleared
// (`keepFullTable` false) or kept for the rest of the image. `space` is
// scratch space. Once `out` holds `limit` bytes the coding stops
// (tooLong): a coding is only wanted if shorter than one already made, and
// what is written is never taken back.
Coded compressLzw(const uint8_t* pixels, const uint8_t* others, size_t count, int minCodeSize, bool keepFullTable,
                  std::vector<uint8_t>& out, LzwSpace& space, size_t limit = SIZE_MAX);
