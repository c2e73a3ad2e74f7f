#include "export/gif_frame_coder.h"

#include "export/gif_codes.h"
#include "export/gif_scan.h"

namespace {

// The LZW minimum code size for pixels below `values`: 2 at least.
int codeSizeFor(int values)
{
    int bits = gifLeastCodeSize;
    while ((1 << bits) < values)
        ++bits;
    return bits;
}

// The LZW minimum code size for `pixels` and, if given, `others`: the
// narrowest the largest value allows (the highest bit of all the values
// ORed together is the largest's).
int codeSizeOf(const std::vector<uint8_t>& pixels, const uint8_t* others)
{
    uint64_t bits = 0;
    auto orInto = [&bits](const uint8_t* values, size_t n) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8)
            bits |= eightAt(values + i);
        for (; i < n; ++i)
            bits |= values[i];
    };
    orInto(pixels.data(), pixels.size());
    if (others != nullptr)
        orInto(others, pixels.size());
    uint8_t all = 0;
    for (int b = 0; b < 8; ++b)
        all |= static_cast<uint8_t>(bits >> (8 * b));
    return codeSizeFor(all + 1);
}

// The coding of `pixels` (either rule for a full table; `others`, if
// given, as compressLzw reads it), with the narrowest codes they allow,
// put into `best` when shorter than what `best` holds (a coding stops as
// soon as it is as long). `trial` is scratch space. True when it was
// shorter.
bool keepShorter(const std::vector<uint8_t>& pixels, const uint8_t* others, std::vector<uint8_t>& best, bool& haveBest,
                 std::vector<uint8_t>& trial, LzwSpace& space)
{
    const int minCodeSize = codeSizeOf(pixels, others);
    bool shorter = false;
    for (bool keep : {true, false}) {
        trial.clear();
        const Coded coded = compressLzw(pixels.data(), others, pixels.size(), minCodeSize, keep, trial, space,
                                        haveBest ? best.size() : SIZE_MAX);
        if (!coded.tooLong) {
            best.swap(trial);
            haveBest = true;
            shorter = true;
        }
        if (!coded.filled)
            break; // the other rule gives the same (or as long)
    }
    return shorter;
}

} // namespace

CodedFrame frameArea(const GifPalette& palette, int width, int height, const uint8_t* canvas, const uint8_t* current,
                     const uint8_t* next)
{
    CodedFrame coded;
    coded.area =
        canvas != nullptr ? changedRectangle(canvas, current, width, height) : GifRectangle{0, 0, width, height};
    const bool transparentBackground = palette.transparent >= 0;
    if (transparentBackground && next != nullptr) {
        const uint8_t nothing = static_cast<uint8_t>(palette.transparent);
        const GifRectangle vanishing = drawnRectangle(current, next, nothing, width, height);
        coded.cleared = vanishing.width > 0;
        if (coded.cleared)
            coded.area = unite(coded.area, vanishing);
    }
    if (coded.area.width == 0)
        coded.area = {0, 0, 1, 1}; // unchanged: one pixel, as it was
    return coded;
}

void codeFrameIn(const GifPalette& palette, int width, const uint8_t* canvas, const uint8_t* current,
                 const CodedFrame& coded, int delay, FrameScratch& scratch, std::vector<uint8_t>& out)
{
    const bool transparentBackground = palette.transparent >= 0;
    std::vector<uint8_t>& indices = scratch.indices;
    std::vector<uint8_t>& unchanged = scratch.unchanged;
    std::vector<uint8_t>& best = scratch.best;
    cutRectangle(current, canvas, width, coded.area, indices, unchanged);
    bool haveBest = false;
    keepShorter(indices, nullptr, best, haveBest, scratch.trial, scratch.lzw);
    // A transparent background names its "nothing" in every frame; over
    // an opaque one a colour no changed pixel uses can be taken for it.
    int transparent = palette.transparent;
    const int clear = transparentBackground ? palette.transparent : freeIndex(indices, unchanged, palette.entries);
    // Only a pixel that shows the same and is not `clear` already gives a
    // choice (over nothing, nothing is nothing either way).
    if (clear >= 0 && unchangedNotClear(indices, unchanged, static_cast<uint8_t>(clear))) {
        // Runs first (the fewest changes of value along the rows), then
        // each code as long as the table allows, an unchanged pixel read
        // as clear where that goes on further. Where ties make no
        // difference the second coding would be the first again.
        std::vector<uint8_t>& others = scratch.others;
        others.resize(indices.size());
        for (size_t i = 0; i < indices.size(); ++i)
            others[i] = unchanged[i] ? static_cast<uint8_t>(clear) : indices[i];
        fewestRuns(indices, unchanged, static_cast<uint8_t>(clear), scratch.keptOnTies, scratch.clearOnTies,
                   scratch.from);
        if (keepShorter(scratch.keptOnTies, others.data(), best, haveBest, scratch.trial, scratch.lzw))
            transparent = clear;
        if (scratch.clearOnTies != scratch.keptOnTies &&
            keepShorter(scratch.clearOnTies, others.data(), best, haveBest, scratch.trial, scratch.lzw))
            transparent = clear;
    }
    putGraphicControl(out, coded.cleared ? gifClearFrame : gifKeepFrame, delay, transparent);
    putImageDescriptor(out, coded.area);
    out.insert(out.end(), best.begin(), best.end());
}

CodedFrame codeFrame(const GifPalette& palette, int width, int height, const uint8_t* canvas, const uint8_t* current,
                     const uint8_t* next, int delay, FrameScratch& scratch, std::vector<uint8_t>& out)
{
    const CodedFrame coded = frameArea(palette, width, height, canvas, current, next);
    codeFrameIn(palette, width, canvas, current, coded, delay, scratch, out);
    return coded;
}
