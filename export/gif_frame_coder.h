// A frame of the animation as its GIF blocks (the graphic control, the
// image descriptor and the image data), coded against what a viewer shows
// before it: the smallest rectangle that holds what differs, coded the
// shortest of several ways (as it is, or with pixels that show the same
// made transparent where that gives longer runs, each with the code table
// cleared when full or kept, with codes as narrow as its colours allow).
#pragma once

#include "export/gif_frames.h"
#include "export/gif_lzw.h"
#include "export/gif_palette.h"

#include <cstdint>
#include <vector>

// The space a frame is coded in, kept by its owner from frame to frame so
// that no frame allocates.
struct FrameScratch {
    std::vector<uint8_t> indices, unchanged, others, keptOnTies, clearOnTies, from, best, trial;
    LzwSpace lzw;
};

// How a frame is coded: the rectangle it covers, and whether the viewer
// clears it to nothing before the next frame.
struct CodedFrame {
    GifRectangle area;
    bool cleared = false;
};

// The rectangle of the frame `current` (palette indices, `width` x
// `height`) over `canvas`, what the viewer shows before it: null for the
// animation's first frame, which is whole.
//
// On a transparent background a pixel can only turn to nothing by being
// cleared (disposal 2, restore to background) after the frame before, and
// the next frame then draws again whatever of that rectangle stays. So a
// frame with a pixel drawn that is nothing in `next` is cleared after it,
// its rectangle widened to those pixels; any other is kept (disposal 1)
// for the next to be laid over it. The last (`next` null) is kept: a
// viewer starts the loop again from the first frame, which is whole.
CodedFrame frameArea(const GifPalette& palette, int width, int height, const uint8_t* canvas, const uint8_t* current,
                     const uint8_t* next);

// The frame `current` in the rectangle of `coded` (from frameArea), over
// `canvas`, as its blocks, appended to `out`; `delay` in hundredths of a
// second.
void codeFrameIn(const GifPalette& palette, int width, const uint8_t* canvas, const uint8_t* current,
                 const CodedFrame& coded, int delay, FrameScratch& scratch, std::vector<uint8_t>& out);

// frameArea, then codeFrameIn.
CodedFrame codeFrame(const GifPalette& palette, int width, int height, const uint8_t* canvas, const uint8_t* current,
                     const uint8_t* next, int delay, FrameScratch& scratch, std::vector<uint8_t>& out);
