/*
 * Appends GIF blocks to the end of a caller's byte vector, holding no state, so the order of calls
 * is the order in the file: the head once, then for each frame its graphic control directly before
 * its image descriptor.
 */
#include "export/gif_blocks.h"

#include "export/gif_codes.h"

#include <iterator>

namespace {

// Low byte first: 300 goes out as 0x2c, 0x01. Bits above the sixteenth are lost, so values must
// lie in 0 to 65535.
void putWord(std::vector<uint8_t>& out, int value)
{
    out.push_back(static_cast<uint8_t>(value & 0xff));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

} // namespace

void putGifHead(std::vector<uint8_t>& out, int width, int height, const GifPalette& palette)
{
    out.insert(out.end(), std::begin(gifSignature), std::end(gifSignature));
    putWord(out, width);
    putWord(out, height);
    // A map of 4 entries is 2^(1+1), one of 8 is 2^(2+1).
    const uint8_t tableSize = palette.entries == 4 ? 1 : 2;
    // Four entries give 0xf1, eight give 0xf2. A reader takes the table's length from this, so
    // `entries` must be 4 or 8 to match the bytes appended below.
    out.push_back(static_cast<uint8_t>(gifGlobalColourTable | gifEightBitsAPrimary | tableSize));
    out.push_back(static_cast<uint8_t>(palette.background));
    out.push_back(0); // no pixel aspect ratio given
    out.insert(out.end(), palette.rgb, palette.rgb + 3 * palette.entries);
    out.push_back(gifExtensionIntroducer);
    out.push_back(gifApplicationLabel);
    out.push_back(static_cast<uint8_t>(std::size(gifLoopApplication)));
    out.insert(out.end(), std::begin(gifLoopApplication), std::end(gifLoopApplication));
    // The 3 counts the id and the two-byte loop number.
    out.push_back(gifLoopSubBlockSize);
    out.push_back(gifLoopId);
    putWord(out, 0); // loops: for ever
    out.push_back(gifBlockTerminator);
}

void putGraphicControl(std::vector<uint8_t>& out, int disposal, int delay, int transparent)
{
    out.push_back(gifExtensionIntroducer);
    out.push_back(gifGraphicControlLabel);
    out.push_back(gifGraphicControlSize);
    // Clearing with a transparent index gives (2 << 2) | 1 = 9.
    out.push_back(static_cast<uint8_t>((disposal << gifDisposalShift) | (transparent >= 0 ? gifTransparentGiven : 0)));
    putWord(out, delay);
    // Without the flag the index is ignored, so 0 merely fills the byte.
    out.push_back(static_cast<uint8_t>(transparent >= 0 ? transparent : 0));
    out.push_back(gifBlockTerminator);
}

void putImageDescriptor(std::vector<uint8_t>& out, const GifRectangle& area)
{
    out.push_back(gifImageSeparator);
    putWord(out, area.left);
    putWord(out, area.top);
    putWord(out, area.width);
    putWord(out, area.height);
    out.push_back(0); // no local colour table, not interlaced
}
