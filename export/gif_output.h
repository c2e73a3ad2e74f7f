// Animated GIF, the animation row of the format table: each rendering
// process encodes its run of frames into a chunk (image blocks only), and
// the parent writes the header, the chunks in order and the trailer.
//
// The palette is exact: black, white, the help lines' blue and the
// prompt's red are all the program draws, and the paper's coloured side
// where it has one, so nothing is dithered; on a transparent background
// one more index stands for nothing. A frame after the first stores the
// smallest rectangle that holds what differs from what the viewer shows
// before it, coded the shortest of several ways: as it is, or with pixels
// that show the same made transparent where that gives longer runs, each
// compressed with the code table cleared when full or kept, with codes as
// narrow as its colours allow. On a transparent background a frame whose
// pixels turn to nothing in the next is cleared after it (disposal 2), the
// next drawing again what stays; any other is kept for the next to be laid
// over it. The encoder is our own, so that the table can be kept when
// full (giflib always clears it).
#pragma once

#include "export/output_formats.h"

extern const AnimationCodec gifCodec;
