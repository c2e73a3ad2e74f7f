// The bytes and codes of the GIF89a format that the GIF coder writes,
// each named once.
#pragma once

#include <cstdint>

// The file's header and its trailer.
const uint8_t gifSignature[] = {'G', 'I', 'F', '8', '9', 'a'};
const uint8_t gifTrailer = 0x3b;

// The logical screen descriptor's packed field: a global colour table
// follows, of 8 bits a primary; its low bits say its size, 2^(n+1) entries.
const uint8_t gifGlobalColourTable = 0x80;
const uint8_t gifEightBitsAPrimary = 0x70;

// The blocks that make up the file after its header.
const uint8_t gifExtensionIntroducer = 0x21;
const uint8_t gifGraphicControlLabel = 0xf9;
const uint8_t gifApplicationLabel = 0xff;
const uint8_t gifImageSeparator = 0x2c;
const uint8_t gifBlockTerminator = 0; // the empty sub-block that ends a block's data

// The graphic control extension: its data's size, and in its packed field
// the disposal (from this bit up) and the flag that the transparent index
// is given.
const uint8_t gifGraphicControlSize = 4;
const int gifDisposalShift = 2;
const uint8_t gifTransparentGiven = 1;
// What a viewer does with a frame before the next: keeps it, for the next
// to be laid over it, or clears its rectangle to the background (nothing,
// on a transparent background).
const int gifKeepFrame = 1;
const int gifClearFrame = 2;

// The application extension that says to loop for ever (the one browsers
// read): its identifier and code, then a sub-block of its id and the
// number of loops, 0 for ever.
const uint8_t gifLoopApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
const uint8_t gifLoopSubBlockSize = 3;
const uint8_t gifLoopId = 1;

// Image data: sub-blocks of at most 255 bytes, each after its size; LZW
// codes of at most 12 bits, the largest code 4095; a minimum code size of
// 2 bits at least.
const int gifLargestSubBlock = 255;
const int gifWidestCode = 12;
const int gifLargestCode = (1 << gifWidestCode) - 1;
const int gifLeastCodeSize = 2;
