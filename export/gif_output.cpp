#include "export/gif_output.h"

#include "image/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <unistd.h>

namespace {

// The colour map of a look: the colours it draws, the most used first, so
// that a frame whose pixels use only the first four is coded with 2-bit
// codes (the code size is chosen frame by frame). On a transparent
// background one entry stands for "nothing": every frame names it as its
// transparent index.
struct GifPalette {
    int entries = 0; // the map's size: 4 or 8
    uint8_t rgb[8 * 3] = {};
    uint8_t ofCorner[8] = {}; // by the top bit of red, green and blue: the nearest colour drawn
    int paper = -1;           // the paper's coloured side, where it has one
    int transparent = -1;     // on a transparent background
    int background = 0;       // the logical screen's
};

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
    if (colour.twoSided)
        palette.paper = add(colour.r, colour.g, colour.b);
    // The help lines' blue and the prompt's red.
    const uint8_t blue = static_cast<uint8_t>(add(0, 0, 255));
    const uint8_t red = static_cast<uint8_t>(add(255, 0, 0));
    palette.entries = count <= 4 ? 4 : 8;
    const uint8_t corners[8] = {black, red, black, red, blue, red, blue, white}; // 000, r, g, rg, b, rb, gb, rgb
    std::memcpy(palette.ofCorner, corners, sizeof corners);
    palette.background = background == Background::white         ? white
                         : background == Background::transparent ? palette.transparent
                                                                 : black;
    return palette;
}

// Eight bytes at `p` as one word, for the scans over whole rows.
uint64_t eightAt(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// A byte's value in each of a word's eight bytes, times the byte.
const uint64_t everyByte = 0x0101010101010101ull;

// The end (`to` at most) of the stretch from `from` on where `a` holds
// `aValue` and, if `b` is given, `b` holds `bValue`: eight at a time, then
// one at a time.
size_t stretchEnd(const uint8_t* a, uint8_t aValue, const uint8_t* b, uint8_t bValue, size_t from, size_t to)
{
    const uint64_t aBytes = everyByte * aValue;
    const uint64_t bBytes = everyByte * bValue;
    size_t i = from;
    while (i + 8 <= to && eightAt(a + i) == aBytes && (b == nullptr || eightAt(b + i) == bBytes))
        i += 8;
    while (i < to && a[i] == aValue && (b == nullptr || b[i] == bValue))
        ++i;
    return i;
}

// Four bytes (a pixel) at `p` as one word.
uint32_t fourAt(const uint8_t* p)
{
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// The palette indices of `picture` into `indices`. A row the same as in
// `before` (the picture of `beforeIndices`, or empty) is copied from there;
// `before` is then made `picture` (only the rows that differ are copied).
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
        if (compare)
            std::memcpy(&before[at], from, rowBytes);
        // A pixel, then the pixels after it that are the same (two at a
        // time where they are), all with its index.
        for (int x = 0; x < w;) {
            const uint8_t* p = from + 4 * x;
            const uint32_t value = fourAt(p);
            uint8_t index;
            if (p[3] == 0)
                index = nothing;
            else if (palette.paper >= 0 && p[0] == colour.r && p[1] == colour.g && p[2] == colour.b)
                index = paper;
            else
                index = palette.ofCorner[(p[0] >> 7) | ((p[1] >> 7) << 1) | ((p[2] >> 7) << 2)];
            const uint64_t twice = value | (static_cast<uint64_t>(value) << 32);
            int end = x + 1;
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

// --- LZW, as GIF codes it -----------------------------------------------------------

const int largestCode = 4095;

// Codes of growing width, least significant bit first, in sub-blocks of at
// most 255 bytes after the minimum code size.
struct CodeWriter {
    std::vector<uint8_t>& out;
    uint32_t bits = 0;
    int count = 0;
    size_t blockStart = 0;

    void byte(uint8_t b)
    {
        if (out.size() - blockStart == 256) {
            out[blockStart] = 255;
            blockStart = out.size();
            out.push_back(0);
        }
        out.push_back(b);
    }
    void put(int code, int width)
    {
        bits |= static_cast<uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            byte(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    void finish()
    {
        if (count > 0)
            byte(static_cast<uint8_t>(bits));
        out[blockStart] = static_cast<uint8_t>(out.size() - blockStart - 1);
        if (out.size() - blockStart > 1)
            out.push_back(0);
    }
};

// The codes that stand for a run of one value (c, cc, ccc, ...): each
// code's length as such a run (0 where it is none) and value, and by
// value the code of each length up to the longest in the table. A value's
// run of some length enters the table only after the one a pixel shorter,
// so every length up to the longest is there.
struct RunCodes {
    std::vector<uint16_t> length; // by code
    std::vector<uint8_t> value;   // by code
    std::vector<uint16_t> code;   // [value * (largestCode + 2) + length]
    std::vector<int> longest;     // by value

    void reset(int alphabet)
    {
        length.resize(largestCode + 1);
        value.resize(largestCode + 1);
        code.resize(static_cast<size_t>(alphabet) * (largestCode + 2));
        longest.assign(static_cast<size_t>(alphabet), 1);
        for (int c = 0; c < alphabet; ++c) {
            length[static_cast<size_t>(c)] = 1;
            value[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
            code[static_cast<size_t>(c) * (largestCode + 2) + 1] = static_cast<uint16_t>(c);
        }
        // The clear and end codes are no strings.
        length[static_cast<size_t>(alphabet)] = length[static_cast<size_t>(alphabet) + 1] = 0;
    }
    // `next`, the string `before` and the pixel `pixel`, entered in the table.
    void add(int before, uint8_t pixel, int next)
    {
        const int run = length[static_cast<size_t>(before)];
        const bool longer = run != 0 && value[static_cast<size_t>(before)] == pixel;
        length[static_cast<size_t>(next)] = static_cast<uint16_t>(longer ? run + 1 : 0);
        value[static_cast<size_t>(next)] = pixel;
        if (longer) {
            code[static_cast<size_t>(pixel) * (largestCode + 2) + static_cast<size_t>(run) + 1] =
                static_cast<uint16_t>(next);
            longest[pixel] = run + 1;
        }
    }
};

// Where the string `node` is a run of the pixel at `pos` and the pixels go
// on as that run (in `others` too, if given: read no other way there),
// along it at once, at most `most` pixels: `node` becomes the longer run's
// code, and the pixels it went on are returned (0 where it is no such run).
size_t followRun(const RunCodes& runs, const uint8_t* pixels, const uint8_t* others, size_t count, size_t pos,
                 size_t most, int& node)
{
    const int run = runs.length[static_cast<size_t>(node)];
    const uint8_t pixel = pixels[pos];
    if (run == 0 || runs.value[static_cast<size_t>(node)] != pixel || (others != nullptr && others[pos] != pixel) ||
        runs.longest[pixel] <= run)
        return 0;
    most = std::min({most, count - pos, static_cast<size_t>(runs.longest[pixel] - run)});
    // pixels[pos] (and others[pos]) is the pixel: the stretch goes on from the next.
    const size_t ahead =
        stretchEnd(pixels + pos, pixel, others != nullptr ? others + pos : nullptr, pixel, 1, most);
    node = runs.code[static_cast<size_t>(pixel) * (largestCode + 2) + static_cast<size_t>(run) + ahead];
    return ahead;
}

// Where the longest string of the code table that the pixels from `pos`
// on can be read as ends, starting from `node` (a string already read up
// to `pos`). A pixel marked in `free` may be read as itself or as `clear`
// (it shows the same either way), so the table's strings branch there;
// `budget` bounds the nodes tried off the string first followed.
struct Match {
    int node;
    size_t end;
};

void longestMatch(const std::vector<uint16_t>& table, const RunCodes& runs, int bits, const uint8_t* pixels,
                  const uint8_t* others, size_t count, int node, size_t pos, Match& best, int& budget,
                  bool branch = false)
{
    for (;;) {
        if (pos > best.end)
            best = {node, pos};
        // A branch's nodes count against the budget; the string followed
        // when it is spent goes on to its end.
        if (pos == count || (branch && --budget < 0))
            return;
        // A run of one value where the pixels can be read no other way, at
        // once: as many nodes as one at a time, the budget spent alike.
        const size_t ahead =
            followRun(runs, pixels, others, count, pos, branch ? static_cast<size_t>(budget) + 1 : SIZE_MAX, node);
        if (ahead != 0) {
            if (branch)
                budget -= static_cast<int>(ahead) - 1;
            pos += ahead;
            continue;
        }
        const int own = table[(static_cast<size_t>(node) << bits) + pixels[pos]];
        const int other =
            others != nullptr && others[pos] != pixels[pos] ? table[(static_cast<size_t>(node) << bits) + others[pos]] : 0;
        if (own != 0 && other != 0 && budget > 0)
            longestMatch(table, runs, bits, pixels, others, count, other, pos + 1, best, budget, true);
        node = own != 0 ? own : other;
        if (node == 0)
            return;
        ++pos;
    }
}

// Where the longest string of the code table that `pixels` from `pos` on
// can be read as ends, starting from `node` (a string already read up to
// `pos`), where each pixel is only itself: the string followed to its
// end, along a run of one value at once where the string is a run of it.
Match followString(const uint16_t* table, const RunCodes& runs, int bits, const uint8_t* pixels, size_t count,
                   int node, size_t pos)
{
    while (pos < count) {
        const size_t ahead = followRun(runs, pixels, nullptr, count, pos, SIZE_MAX, node);
        if (ahead != 0) {
            pos += ahead;
            continue;
        }
        const int longer = table[(static_cast<size_t>(node) << bits) + pixels[pos]];
        if (longer == 0)
            break;
        node = longer;
        ++pos;
    }
    return {node, pos};
}

// The encoder's scratch space: the code table, table[code * alphabet +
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
// is the longest string of the table the pixels can be read as (pixels
// marked in `free`, if given, either as themselves or as `clear`). When
// the code table is full it is cleared (`keepFullTable` false) or kept
// for the rest of the image, which codes a picture that goes on as it
// began shorter. `space` is scratch space. Once `out` holds `limit` bytes
// the coding stops (tooLong): a coding is only wanted if shorter than one
// already made, and what is written is never taken back.
Coded compressLzw(const uint8_t* pixels, const uint8_t* others, size_t count, int minCodeSize,
                  bool keepFullTable, std::vector<uint8_t>& out, LzwSpace& space, size_t limit = SIZE_MAX)
{
    std::vector<uint16_t>& table = space.table;
    RunCodes& runs = space.runs;
    const int alphabet = 1 << minCodeSize;
    const int clearCode = alphabet;
    const int endCode = alphabet + 1;
    out.push_back(static_cast<uint8_t>(minCodeSize));
    CodeWriter writer{out};
    writer.blockStart = out.size();
    out.push_back(0);
    table.assign(static_cast<size_t>(largestCode + 1) * static_cast<size_t>(alphabet), 0);
    runs.reset(alphabet);
    int width = minCodeSize + 1;
    int next = endCode + 1;
    bool filled = false;
    writer.put(clearCode, width);
    // The code that starts at `pos`, after `before` (or none, -1): the
    // longer of the pixel read as its own value and, where it may be, as
    // the clear one. Each way, the string `before` and that first value is
    // in the table, as the decoder will have it; the way not taken is
    // taken out again.
    auto matchFrom = [&](size_t pos, int before) {
        Match best = {-1, 0};
        uint8_t bestValue = 0;
        const bool two = others != nullptr && others[pos] != pixels[pos];
        for (int way = 0; way < (two ? 2 : 1); ++way) {
            const uint8_t value = way == 0 ? pixels[pos] : others[pos];
            uint16_t* entry = before >= 0 && next <= largestCode
                                  ? &table[static_cast<size_t>(before) * static_cast<size_t>(alphabet) + value]
                                  : nullptr;
            if (entry != nullptr) {
                *entry = static_cast<uint16_t>(next);
                // With one way the entry stays; with two it is a run once
                // it does.
                if (others == nullptr)
                    runs.add(before, value, next);
                else
                    runs.length[static_cast<size_t>(next)] = 0;
            }
            Match found = {value, pos + 1};
            if (others == nullptr) {
                found = followString(table.data(), runs, minCodeSize, pixels, count, value, pos + 1);
            } else {
                int budget = 1024;
                longestMatch(table, runs, minCodeSize, pixels, others, count, value, pos + 1, found, budget);
            }
            if (entry != nullptr)
                *entry = 0;
            if (found.end > best.end) {
                best = found;
                bestValue = value;
            }
        }
        if (before >= 0 && next <= largestCode) {
            table[static_cast<size_t>(before) * static_cast<size_t>(alphabet) + bestValue] =
                static_cast<uint16_t>(next);
            if (others != nullptr)
                runs.add(before, bestValue, next);
            ++next;
        }
        return best;
    };
    size_t pos = 0;
    Match match = count > 0 ? matchFrom(0, -1) : Match{0, 0};
    while (pos < count) {
        writer.put(match.node, width);
        if (out.size() >= limit)
            return {filled, true};
        if (next >= (1 << width) && width < 12)
            ++width;
        pos = match.end;
        if (pos == count)
            break;
        if (next > largestCode) {
            filled = true;
            if (!keepFullTable) {
                writer.put(clearCode, width);
                std::fill(table.begin(), table.end(), 0);
                runs.reset(alphabet);
                width = minCodeSize + 1;
                next = endCode + 1;
                match = matchFrom(pos, -1);
                continue;
            }
        }
        match = matchFrom(pos, match.node);
    }
    writer.put(endCode, width);
    writer.finish();
    return {filled, out.size() >= limit};
}

// --- Frames ---------------------------------------------------------------------------

struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0; // none when width is 0
};

Rectangle unite(const Rectangle& a, const Rectangle& b)
{
    if (a.width == 0)
        return b;
    if (b.width == 0)
        return a;
    const int left = std::min(a.left, b.left);
    const int top = std::min(a.top, b.top);
    return {left, top, std::max(a.left + a.width, b.left + b.width) - left,
            std::max(a.top + a.height, b.top + b.height) - top};
}

// 1 in each byte where `word` is 0, 0 elsewhere.
uint64_t zeroBytes(uint64_t word)
{
    const uint64_t low = 0x7f7f7f7f7f7f7f7full;
    return (~(((word & low) + low) | word) & ~low) >> 7;
}

// The first x in [from, to) where `a` and `b` differ, or `to`.
int firstDifference(const uint8_t* a, const uint8_t* b, int from, int to)
{
    int x = from;
    while (x + 8 <= to && eightAt(a + x) == eightAt(b + x))
        x += 8;
    while (x < to && a[x] == b[x])
        ++x;
    return x;
}

// The last x in [from, to) where `a` and `b` differ, or from - 1.
int lastDifference(const uint8_t* a, const uint8_t* b, int from, int to)
{
    int x = to;
    while (x - 8 >= from && eightAt(a + x - 8) == eightAt(b + x - 8))
        x -= 8;
    while (x > from && a[x - 1] == b[x - 1])
        --x;
    return x - 1;
}

// The smallest rectangle that holds every pixel where `a` and `b` differ.
Rectangle changedRectangle(const uint8_t* a, const uint8_t* b, int width, int height)
{
    const size_t w = static_cast<size_t>(width);
    int top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(&a[y * w], &b[y * w], w) != 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0)
        return {};
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* p = &a[y * w];
        const uint8_t* q = &b[y * w];
        left = std::min(left, firstDifference(p, q, 0, left));
        right = std::max(right, lastDifference(p, q, right + 1, width));
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// The smallest rectangle that holds every pixel of `frame` that is drawn
// (not `nothing`) and, if `next` is given, is nothing there.
Rectangle drawnRectangle(const uint8_t* frame, const uint8_t* next, uint8_t nothing, int width, int height)
{
    const size_t w = static_cast<size_t>(width);
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = &frame[y * w];
        const uint8_t* q = next != nullptr ? &next[y * w] : nullptr;
        if (q != nullptr && std::memcmp(p, q, w) == 0)
            continue;
        // Such a pixel differs from the next frame's: the stretches
        // where the two are the same are passed over.
        auto vanishes = [&](int x) { return p[x] != nothing && (q == nullptr || q[x] == nothing); };
        int first = 0;
        while (first < width && !vanishes(first))
            first = q != nullptr ? firstDifference(p, q, first + 1, width) : first + 1;
        if (first == width)
            continue;
        int last = width - 1;
        while (last > right && last > first && !vanishes(last))
            last = q != nullptr ? lastDifference(p, q, first, last) : last - 1;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    return top < 0 ? Rectangle{} : Rectangle{left, top, right - left + 1, bottom - top + 1};
}

// The rectangle's pixels of `frame`, rows in order, as `indices`, and
// `unchanged` (1 where the pixel shows what `canvas` shows; all 0 without
// a canvas).
void cutRectangle(const uint8_t* frame, const uint8_t* canvas, int width, const Rectangle& area,
                  std::vector<uint8_t>& indices, std::vector<uint8_t>& unchanged)
{
    indices.resize(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
    unchanged.assign(indices.size(), 0);
    const size_t n = static_cast<size_t>(area.width);
    for (int y = 0; y < area.height; ++y) {
        const size_t from = static_cast<size_t>(area.top + y) * static_cast<size_t>(width) +
                            static_cast<size_t>(area.left);
        const size_t to = static_cast<size_t>(y) * n;
        std::memcpy(&indices[to], &frame[from], n);
        if (canvas == nullptr)
            continue;
        const uint8_t* f = &frame[from];
        const uint8_t* c = &canvas[from];
        uint8_t* u = &unchanged[to];
        size_t x = 0;
        for (; x + 8 <= n; x += 8) {
            const uint64_t same = zeroBytes(eightAt(f + x) ^ eightAt(c + x));
            std::memcpy(u + x, &same, 8);
        }
        for (; x < n; ++x)
            u[x] = c[x] == f[x];
    }
}

// Whether some pixel that shows the same (`unchanged`) is not `clear`
// already: only such a pixel can be coded another way.
bool unchangedNotClear(const std::vector<uint8_t>& indices, const std::vector<uint8_t>& unchanged, uint8_t clear)
{
    const size_t n = indices.size();
    const uint64_t clears = everyByte * clear;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (((eightAt(&unchanged[i]) * 0xff) & (eightAt(&indices[i]) ^ clears)) != 0)
            return true;
    }
    for (; i < n; ++i) {
        if (unchanged[i] && indices[i] != clear)
            return true;
    }
    return false;
}

// The pixels with each unchanged one either kept or made `clear`, chosen so
// that the rows (one sequence, as LZW reads them) change value the fewest
// times: `keptOnTies` where a tie keeps the pixel, `clearOnTies` where it
// makes it clear (the changes are as few either way; the codings may
// differ). A pixel that changed keeps its colour. `from` is scratch space.
void fewestRuns(const std::vector<uint8_t>& indices, const std::vector<uint8_t>& unchanged, uint8_t clear,
                std::vector<uint8_t>& keptOnTies, std::vector<uint8_t>& clearOnTies, std::vector<uint8_t>& from)
{
    const size_t n = indices.size();
    // from[i]: bit s set when the best way to reach pixel i in state s (0
    // kept, 1 clear) came from state 1 at pixel i - 1, ties kept; bit 2 + s
    // the same with ties made clear. The fewest changes up to a pixel in
    // each state are the same whichever way ties go.
    from.assign(n, 0);
    const unsigned impossible = 1u << 30;
    unsigned kept = 0, cleared = unchanged[0] ? 0u : impossible;
    for (size_t i = 1; i < n; ++i) {
        const unsigned before = indices[i - 1];
        const unsigned value = indices[i];
        // To the pixel kept, from the one before kept or clear; to it
        // clear, likewise.
        const unsigned keptViaKept = kept + (before != value);
        const unsigned keptViaClear = cleared + (clear != value);
        const unsigned clearViaKept = kept + (before != clear);
        const unsigned clearViaClear = cleared;
        const unsigned may = unchanged[i];
        from[i] = static_cast<uint8_t>((keptViaClear < keptViaKept) | ((may & (clearViaClear < clearViaKept)) << 1) |
                                       ((keptViaClear <= keptViaKept) << 2) |
                                       ((may & (clearViaClear <= clearViaKept)) << 3));
        const unsigned nextKept = std::min(keptViaKept, keptViaClear);
        const unsigned nextCleared = may ? std::min(clearViaKept, clearViaClear) : impossible;
        // Where a pixel is as the one before it and leaves the fewest
        // changes as they were, each pixel after it that is as it too
        // goes the same way: its step is the same from the same.
        if (nextKept == kept && nextCleared == cleared && value == before && may == unchanged[i - 1]) {
            const size_t last = stretchEnd(indices.data(), indices[i], unchanged.data(), unchanged[i], i + 1, n) - 1;
            if (last > i)
                std::memset(from.data() + i + 1, from[i], last - i);
            i = last;
        }
        kept = nextKept;
        cleared = nextCleared;
    }
    // Back from the end, each pixel in the state its successor came from;
    // along a stretch of the same steps where the state leads to itself,
    // the stretch at once.
    auto trace = [&](std::vector<uint8_t>& coded, int shift, int state) {
        coded.resize(n);
        for (size_t i = n; i-- > 0;) {
            const uint8_t step = from[i];
            if (((step >> (shift + state)) & 1) == state) {
                const uint64_t steps = everyByte * step;
                size_t start = i;
                while (start >= 8 && eightAt(&from[start - 8]) == steps)
                    start -= 8;
                while (start > 0 && from[start - 1] == step)
                    --start;
                if (state == 1)
                    std::memset(&coded[start], clear, i - start + 1);
                else
                    std::memcpy(&coded[start], &indices[start], i - start + 1);
                i = start;
                continue;
            }
            coded[i] = state == 1 ? clear : indices[i];
            state = (step >> (shift + state)) & 1;
        }
    };
    trace(keptOnTies, 0, cleared < kept ? 1 : 0);
    trace(clearOnTies, 2, cleared <= kept ? 1 : 0);
}

// A palette index no pixel that changed uses, or -1.
int freeIndex(const std::vector<uint8_t>& indices, const std::vector<uint8_t>& unchanged, int colours)
{
    bool used[8] = {};
    for (size_t i = 0; i < indices.size(); ++i) {
        if (!unchanged[i])
            used[indices[i]] = true;
    }
    for (int c = 0; c < colours; ++c) {
        if (!used[c])
            return c;
    }
    return -1;
}

void putGraphicControl(std::vector<uint8_t>& out, int disposal, int delay, int transparent)
{
    const uint8_t flags = static_cast<uint8_t>((disposal << 2) | (transparent >= 0 ? 1 : 0));
    const uint8_t bytes[] = {0x21, 0xf9, 4, flags, static_cast<uint8_t>(delay & 0xff), static_cast<uint8_t>(delay >> 8),
                             static_cast<uint8_t>(transparent >= 0 ? transparent : 0), 0};
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

void putImageDescriptor(std::vector<uint8_t>& out, const Rectangle& area)
{
    const uint8_t bytes[] = {0x2c,
                             static_cast<uint8_t>(area.left & 0xff), static_cast<uint8_t>(area.left >> 8),
                             static_cast<uint8_t>(area.top & 0xff), static_cast<uint8_t>(area.top >> 8),
                             static_cast<uint8_t>(area.width & 0xff), static_cast<uint8_t>(area.width >> 8),
                             static_cast<uint8_t>(area.height & 0xff), static_cast<uint8_t>(area.height >> 8),
                             0};
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

// The LZW minimum code size for pixels below `values`: 2 at least.
int codeSizeFor(int values)
{
    int bits = 2;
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
bool keepShorter(const std::vector<uint8_t>& pixels, const uint8_t* others, std::vector<uint8_t>& best,
                 bool& haveBest, std::vector<uint8_t>& trial, LzwSpace& space)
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

// The space codeFrame works in.
struct FrameScratch {
    std::vector<uint8_t> indices, unchanged, others, keptOnTies, clearOnTies, from, best, trial;
    LzwSpace lzw;
};

// How a frame was coded: the rectangle it covers, and whether the viewer
// clears it to nothing before the next frame.
struct CodedFrame {
    Rectangle area;
    bool cleared = false;
};

// The frame `current` as its blocks (the graphic control, the image
// descriptor and the data), to be shown over `canvas`, what the viewer
// shows before it: null for the animation's first frame, which is whole.
// It stores the smallest rectangle that holds what differs from the
// canvas, coded the shortest way: as it is, or with pixels that show the
// same as the canvas made transparent where that gives longer runs.
//
// On a transparent background a pixel can only turn to nothing by being
// cleared (disposal 2, restore to background) after the frame before, and
// the next frame then draws again whatever of that rectangle stays. So a
// frame with a pixel drawn that is nothing in `next` is cleared after it,
// its rectangle widened to those pixels; any other is kept (disposal 1)
// for the next to be laid over it. The last (`next` null) is kept: a
// viewer starts the loop again from the first frame, which is whole.
CodedFrame frameArea(const GifPalette& palette, int width, int height, const uint8_t* canvas,
                     const uint8_t* current, const uint8_t* next)
{
    CodedFrame coded;
    coded.area = canvas != nullptr ? changedRectangle(canvas, current, width, height) : Rectangle{0, 0, width, height};
    const bool transparentBackground = palette.transparent >= 0;
    if (transparentBackground && next != nullptr) {
        const uint8_t nothing = static_cast<uint8_t>(palette.transparent);
        const Rectangle vanishing = drawnRectangle(current, next, nothing, width, height);
        coded.cleared = vanishing.width > 0;
        if (coded.cleared)
            coded.area = unite(coded.area, vanishing);
    }
    if (coded.area.width == 0)
        coded.area = {0, 0, 1, 1}; // unchanged: one pixel, as it was
    return coded;
}

// The frame `current` in the rectangle of `coded` (from frameArea), over
// `canvas`, as its blocks.
void codeFrameIn(const GifPalette& palette, int width, const uint8_t* canvas, const uint8_t* current,
                 const CodedFrame& coded, int delay, std::vector<uint8_t>& out)
{
    const bool transparentBackground = palette.transparent >= 0;
    // The buffers are kept from frame to frame, so that no frame allocates.
    static FrameScratch scratch;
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
    putGraphicControl(out, coded.cleared ? 2 : 1, delay, transparent);
    putImageDescriptor(out, coded.area);
    out.insert(out.end(), best.begin(), best.end());
}

CodedFrame codeFrame(const GifPalette& palette, int width, int height, const uint8_t* canvas,
                     const uint8_t* current, const uint8_t* next, int delay, std::vector<uint8_t>& out)
{
    const CodedFrame coded = frameArea(palette, width, height, canvas, current, next);
    codeFrameIn(palette, width, canvas, current, coded, delay, out);
    return coded;
}

bool writeBytes(FILE* file, const std::vector<uint8_t>& bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// On a transparent background each run is handed the frame after it: a
// frame's disposal depends on the next.
AnimationRuns gifRuns(Background background)
{
    return {background == Background::transparent};
}

void primeGif(AnimationChunk& chunk, const Picture& picture)
{
    const GifPalette palette = paletteOf(chunk.background, chunk.colour);
    chunk.previousPicture.clear();
    indexPicture(picture, palette, chunk.colour, chunk.previousPicture, {}, chunk.previous);
    chunk.havePrevious = true;
}

// A frame's indices packed as runs (the value, then the count in two
// bytes), to be held until it can be coded.
void packFrame(const std::vector<uint8_t>& indices, std::vector<uint8_t>& packed)
{
    packed.clear();
    for (size_t i = 0; i < indices.size();) {
        size_t n = 1;
        while (n < 65535 && i + n < indices.size() && indices[i + n] == indices[i])
            ++n;
        packed.insert(packed.end(), {indices[i], static_cast<uint8_t>(n & 0xff), static_cast<uint8_t>(n >> 8)});
        i += n;
    }
}

void unpackFrame(const std::vector<uint8_t>& packed, std::vector<uint8_t>& indices)
{
    indices.clear();
    for (size_t i = 0; i + 2 < packed.size(); i += 3)
        indices.insert(indices.end(), static_cast<size_t>(packed[i + 1] | (packed[i + 2] << 8)), packed[i]);
}

bool writeToChunk(AnimationChunk& chunk, const std::vector<uint8_t>& bytes, std::string& error)
{
    if (!writeBytes(chunk.file, bytes)) {
        error = "cannot write " + chunk.path + " (a part of the GIF): " + std::strerror(errno);
        return false;
    }
    return true;
}

// `area` of a picture `width` wide set to `value`.
void clearRectangle(std::vector<uint8_t>& picture, int width, const Rectangle& area, uint8_t value)
{
    for (int y = 0; y < area.height; ++y)
        std::memset(&picture[static_cast<size_t>(area.top + y) * static_cast<size_t>(width) +
                             static_cast<size_t>(area.left)],
                    value, static_cast<size_t>(area.width));
}

// What the viewer shows after a frame coded as `coded`: the frame, and
// nothing where it is cleared. Recorded as the state the run hands on.
void showCodedFrame(AnimationChunk& chunk, const GifPalette& palette, const std::vector<uint8_t>& frame,
                    const CodedFrame& coded)
{
    chunk.shown = frame;
    chunk.haveShown = true;
    const Rectangle cleared = coded.cleared ? coded.area : Rectangle{};
    clearRectangle(chunk.shown, chunk.width, cleared, static_cast<uint8_t>(palette.transparent));
    chunk.state = {cleared.left, cleared.top, cleared.width, cleared.height};
}

// The frame waiting in `chunk.previous` (on a transparent background),
// now that the one after it is known (`next`, or null at the end), coded
// over what the viewer shows: into the chunk, or after the frames held.
bool codeWaitingFrame(AnimationChunk& chunk, const GifPalette& palette, const uint8_t* next, std::string& error)
{
    chunk.work.clear();
    const CodedFrame coded = codeFrame(palette, chunk.width, chunk.height,
                                       chunk.shown.empty() ? nullptr : chunk.shown.data(), chunk.previous.data(), next,
                                       chunk.waitingDelay, chunk.work);
    chunk.waitingDelay = -1;
    showCodedFrame(chunk, palette, chunk.previous, coded);
    if (!chunk.held.empty()) {
        chunk.after.insert(chunk.after.end(), chunk.work.begin(), chunk.work.end());
        return true;
    }
    return writeToChunk(chunk, chunk.work, error);
}

void publishState(AnimationChunk& chunk)
{
    if (chunk.seamAfter == nullptr)
        return;
    for (size_t i = 0; i < chunk.state.size() && i < std::size(chunk.seamAfter->data); ++i)
        chunk.seamAfter->data[i] = chunk.state[i];
    chunk.seamAfter->ready.store(1, std::memory_order_release);
}

// The state the run before handed on (waiting for it to end).
std::vector<int> stateBefore(const AnimationChunk& chunk)
{
    while (chunk.seamBefore->ready.load(std::memory_order_acquire) == 0)
        usleep(200);
    return std::vector<int>(chunk.seamBefore->data, chunk.seamBefore->data + 4);
}

bool addGifFrame(AnimationChunk& chunk, const Picture& picture, int delay, std::string& error)
{
    const GifPalette palette = paletteOf(chunk.background, chunk.colour);
    indexPicture(picture, palette, chunk.colour, chunk.previousPicture, chunk.previous, chunk.current);
    const bool transparentBackground = palette.transparent >= 0;
    const uint8_t nothing = static_cast<uint8_t>(palette.transparent);
    if (!transparentBackground) {
        chunk.work.clear();
        codeFrame(palette, chunk.width, chunk.height, chunk.havePrevious ? chunk.previous.data() : nullptr,
                  chunk.current.data(), nullptr, delay, chunk.work);
        if (!writeToChunk(chunk, chunk.work, error))
            return false;
    } else if (chunk.waitingDelay >= 0 && chunk.haveShown) {
        if (!codeWaitingFrame(chunk, palette, chunk.current.data(), error))
            return false;
    } else if (!chunk.havePrevious) {
        // The animation's first frame: whole, over nothing.
        chunk.shown.clear();
        chunk.haveShown = true;
    } else {
        // The frame before this one is cleared after it, with a rectangle
        // that depends on the frames before it: until the run before ends
        // and says which, this frame and those after it up to one that is
        // not cleared are held. After a frame that is not cleared the
        // viewer shows that frame.
        const bool cleared =
            drawnRectangle(chunk.previous.data(), chunk.current.data(), nothing, chunk.width, chunk.height).width > 0;
        if (chunk.held.empty() && cleared) {
            chunk.held.emplace_back();
            packFrame(chunk.previous, chunk.held.back());
        }
        if (!chunk.held.empty()) {
            chunk.held.emplace_back();
            packFrame(chunk.current, chunk.held.back());
        }
        if (!cleared) {
            chunk.shown = chunk.previous;
            chunk.haveShown = true;
        }
    }
    chunk.previous.swap(chunk.current);
    chunk.havePrevious = true;
    if (transparentBackground) {
        chunk.waitingDelay = delay;
        if (!chunk.held.empty() && !chunk.haveShown)
            chunk.heldDelays.push_back(delay);
    }
    return true;
}

// The frames held (on a transparent background), now that the run before
// has ended and said what the viewer shows after it (`before`: the
// rectangle cleared after the frame before this run, if any). Each
// frame's rectangle depends on those before it, its coding on nothing
// after it: the rectangles come first, so that with `handOn` what the
// viewer shows after them goes to the run after before they are coded
// (a stretch of cleared frames over several runs waits one run for
// another that long only).
bool codeHeldFrames(AnimationChunk& chunk, const GifPalette& palette, const std::vector<int>& before, bool handOn,
                    std::string& error)
{
    std::vector<uint8_t> frame, next;
    auto startShowing = [&] {
        unpackFrame(chunk.held[0], chunk.shown);
        clearRectangle(chunk.shown, chunk.width, {before[0], before[1], before[2], before[3]},
                       static_cast<uint8_t>(palette.transparent));
        unpackFrame(chunk.held[1], frame);
    };
    std::vector<CodedFrame> areas;
    startShowing();
    for (size_t i = 0; i < chunk.heldDelays.size(); ++i) {
        const bool haveNext = i + 2 < chunk.held.size();
        if (haveNext)
            unpackFrame(chunk.held[i + 2], next);
        areas.push_back(frameArea(palette, chunk.width, chunk.height, chunk.shown.data(), frame.data(),
                                  haveNext ? next.data() : nullptr));
        showCodedFrame(chunk, palette, frame, areas.back());
        frame.swap(next);
    }
    if (handOn)
        publishState(chunk);
    startShowing();
    for (size_t i = 0; i < chunk.heldDelays.size(); ++i) {
        chunk.work.clear();
        codeFrameIn(palette, chunk.width, chunk.shown.data(), frame.data(), areas[i], chunk.heldDelays[i], chunk.work);
        showCodedFrame(chunk, palette, frame, areas[i]);
        if (!writeToChunk(chunk, chunk.work, error))
            return false;
        if (i + 2 < chunk.held.size())
            unpackFrame(chunk.held[i + 2], frame);
    }
    return writeToChunk(chunk, chunk.after, error);
}

bool endGifChunk(AnimationChunk& chunk, const Picture* following, std::string& error)
{
    const GifPalette palette = paletteOf(chunk.background, chunk.colour);
    if (chunk.waitingDelay >= 0) {
        if (following != nullptr)
            indexPicture(*following, palette, chunk.colour, chunk.previousPicture, chunk.previous, chunk.current);
        const uint8_t* next = following != nullptr ? chunk.current.data() : nullptr;
        if (chunk.haveShown) {
            if (!codeWaitingFrame(chunk, palette, next, error))
                return false;
        } else if (next != nullptr) {
            chunk.held.emplace_back();
            packFrame(chunk.current, chunk.held.back());
        }
    }
    if (palette.transparent >= 0) {
        // What the viewer shows after the run is handed on as soon as it
        // is known: after its last frame, coded here, or, where every
        // frame is held, after those; a run with no frame hands on what
        // it was handed.
        const bool known = !chunk.state.empty();
        if (known)
            publishState(chunk);
        if (!chunk.heldDelays.empty() || !known) {
            const std::vector<int> before = chunk.seamBefore != nullptr ? stateBefore(chunk) : std::vector<int>(4, 0);
            if (chunk.heldDelays.empty()) {
                chunk.state = before;
                publishState(chunk);
            } else if (!codeHeldFrames(chunk, palette, before, !known, error)) {
                return false;
            }
        }
    }
    if (std::fflush(chunk.file) != 0 || std::ferror(chunk.file)) {
        error = "cannot write " + chunk.path + " (a part of the GIF): " + std::strerror(errno);
        return false;
    }
    return true;
}

bool joinGif(const std::string& path, int width, int height, Background background,
             const std::vector<AnimationChunk>& chunks, std::string& error)
{
    OutputFile out;
    if (!openOutputFile(out, path, error))
        return false;
    // Every chunk has the look's paper colour.
    const PaperColour colour = chunks.empty() ? PaperColour() : chunks.front().colour;
    const GifPalette palette = paletteOf(background, colour);
    const uint8_t bits = palette.entries == 4 ? 1 : 2;
    std::vector<uint8_t> head = {'G', 'I', 'F', '8', '9', 'a',
                                 static_cast<uint8_t>(width & 0xff), static_cast<uint8_t>(width >> 8),
                                 static_cast<uint8_t>(height & 0xff), static_cast<uint8_t>(height >> 8),
                                 // a global map of 2^(bits+1) entries, 8 bits a primary
                                 static_cast<uint8_t>(0xf0 | bits), static_cast<uint8_t>(palette.background), 0};
    head.insert(head.end(), palette.rgb, palette.rgb + 3 * palette.entries);
    // Loop for ever (the application extension browsers read).
    const uint8_t loop[] = {0x21, 0xff, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    head.insert(head.end(), loop, loop + sizeof loop);
    bool ok = writeBytes(out.stream, head);
    int readError = 0;
    std::string failedPart;
    std::vector<char> buffer(1 << 16);
    for (const AnimationChunk& chunk : chunks) {
        if (!ok)
            break;
        std::rewind(chunk.file);
        size_t got;
        while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), chunk.file)) > 0)
            ok = std::fwrite(buffer.data(), 1, got, out.stream) == got;
        if (ok && std::ferror(chunk.file)) {
            ok = false;
            readError = errno;
            failedPart = chunk.path;
        }
    }
    ok = ok && std::fputc(0x3b, out.stream) != EOF;
    if (!ok) {
        const int reason = failedPart.empty() ? errno : readError;
        abandonOutputFile(out);
        error = failedPart.empty() ? "cannot write " + path + ": " + std::strerror(reason != 0 ? reason : EIO)
                                   : "cannot read " + failedPart + " (a part of the GIF): " + std::strerror(reason);
        return false;
    }
    return commitOutputFile(out, error);
}

} // namespace

const AnimationCodec gifCodec = {gifRuns, primeGif, addGifFrame, endGifChunk, joinGif};
