// Animated GIF, the animation row of the format table: each rendering
// process encodes its run of frames into a chunk (image blocks only), and
// the parent writes the header, the chunks in order and the trailer. The
// encoder is our own, so that the code table can be kept when full
// (giflib always clears it).
//
// By job: gif_palette (the exact colour map and a picture's indices),
// gif_frames (where a frame differs from what the viewer shows, and the
// fewest-runs search), gif_lzw (the LZW coder), gif_frame_coder (a frame
// as its blocks, coded the shortest way), gif_blocks and gif_codes (the
// file's bytes), and gif_output.cpp (the runs: each chunk's state, the
// seams between runs on a transparent background, and the joining of
// the file). On a transparent background a frame whose pixels turn to
// nothing in the next is cleared after it (disposal 2), the next drawing
// again what stays; any other is kept for the next to be laid over it.
// A frame's rectangle then depends on the frames before it, across the
// run before too: the first frames of a run wait for what the run before
// hands on through their seam.
#pragma once

#include "export/output_formats.h"

extern const AnimationCodec gifCodec;
