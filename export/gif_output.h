// Animated GIF, the animation row of the format table: each rendering
// process encodes its run of frames into a chunk (image blocks only), and
// the parent writes the header, the chunks in order and the trailer.
//
// The palette is exact: black, white, the help lines' blue and the
// prompt's red are all the program draws, and the paper's coloured side
// where it has one, so nothing is dithered. A frame
// after the first stores the smallest rectangle that holds what changed,
// coded the shortest of several ways: as it is, or with pixels that did not
// change made transparent where that gives longer runs, each compressed
// with the code table cleared when full or kept. The encoder is our own,
// so that the table can be kept when full (giflib always clears it).
#pragma once

#include "export/output_formats.h"

extern const AnimationCodec gifCodec;
