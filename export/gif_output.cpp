#include "export/gif_output.h"

#include "image/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Indices into the global colour map. On an opaque background of white
// paper the map has the four colours alone (2-bit codes); a transparent
// one adds index 4, paper with a coloured side index 5.
enum : uint8_t { blackIndex = 0, whiteIndex = 1, blueIndex = 2, redIndex = 3, transparentIndex = 4, paperIndex = 5 };

const uint8_t paletteBytes[8 * 3] = {0, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// By the top bit of red, green and blue: the palette colour nearest to
// each corner of the colour cube (only the four exact ones are drawn).
const uint8_t indexOfCorner[8] = {
    blackIndex, // 000
    redIndex,   // r
    blackIndex, // g
    redIndex,   // rg
    blueIndex,  // b
    redIndex,   // rb
    blueIndex,  // gb
    whiteIndex, // rgb
};

// Bits of the colour map's size, 2^(n+1) entries: 4 or 8.
int paletteBits(Background background, const PaperColour& colour)
{
    return background == Background::transparent || colour.twoSided ? 2 : 1;
}

// The palette indices of `picture` into `indices`. A row the same as in
// `before` (the picture of `beforeIndices`, or empty) is copied from there.
void indexPicture(const Picture& picture, const PaperColour& colour, const std::vector<uint8_t>& before,
                  const std::vector<uint8_t>& beforeIndices, std::vector<uint8_t>& indices)
{
    const int w = picture.width;
    const int h = picture.height;
    indices.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    const bool compare = before.size() == picture.rgba.size() && beforeIndices.size() == indices.size();
    for (int y = 0; y < h; ++y) {
        // GIF rows run top-down, GL's bottom-up.
        const size_t at = static_cast<size_t>(h - 1 - y) * rowBytes;
        const uint8_t* from = &picture.rgba[at];
        uint8_t* to = &indices[static_cast<size_t>(y) * static_cast<size_t>(w)];
        if (compare && std::memcmp(from, &before[at], rowBytes) == 0) {
            std::memcpy(to, &beforeIndices[static_cast<size_t>(y) * static_cast<size_t>(w)], static_cast<size_t>(w));
            continue;
        }
        for (int x = 0; x < w; ++x, from += 4) {
            if (from[3] == 0)
                to[x] = transparentIndex;
            else if (colour.twoSided && from[0] == colour.r && from[1] == colour.g && from[2] == colour.b)
                to[x] = paperIndex;
            else
                to[x] = indexOfCorner[(from[0] >> 7) | ((from[1] >> 7) << 1) | ((from[2] >> 7) << 2)];
        }
    }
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

// Where the longest string of the code table that the pixels from `pos`
// on can be read as ends, starting from `node` (a string already read up
// to `pos`). A pixel marked in `free` may be read as itself or as `clear`
// (it shows the same either way), so the table's strings branch there;
// `budget` bounds the nodes tried.
struct Match {
    int node;
    size_t end;
};

void longestMatch(const std::vector<uint16_t>& table, int alphabet, const uint8_t* pixels, const uint8_t* others,
                  size_t count, int node, size_t pos, Match& best, int& budget)
{
    for (;;) {
        if (pos > best.end)
            best = {node, pos};
        if (pos == count || --budget < 0)
            return;
        const int own = table[static_cast<size_t>(node) * static_cast<size_t>(alphabet) + pixels[pos]];
        const int other = others != nullptr && others[pos] != pixels[pos]
                              ? table[static_cast<size_t>(node) * static_cast<size_t>(alphabet) + others[pos]]
                              : 0;
        if (own != 0 && other != 0)
            longestMatch(table, alphabet, pixels, others, count, other, pos + 1, best, budget);
        node = own != 0 ? own : other;
        if (node == 0)
            return;
        ++pos;
    }
}

// The pixels (each below 2^minCodeSize) as GIF image data: the minimum
// code size, the sub-blocks, the terminator, appended to `out`. Each code
// is the longest string of the table the pixels can be read as (pixels
// marked in `free`, if given, either as themselves or as `clear`). When
// the code table is full it is cleared (`keepFullTable` false) or kept
// for the rest of the image, which codes a picture that goes on as it
// began shorter. `table` is scratch space. True when the table filled.
bool compressLzw(const uint8_t* pixels, const uint8_t* others, size_t count, int minCodeSize,
                 bool keepFullTable, std::vector<uint8_t>& out, std::vector<uint16_t>& table)
{
    const int alphabet = 1 << minCodeSize;
    const int clearCode = alphabet;
    const int endCode = alphabet + 1;
    out.push_back(static_cast<uint8_t>(minCodeSize));
    CodeWriter writer{out};
    writer.blockStart = out.size();
    out.push_back(0);
    // table[code * alphabet + pixel]: the code of that string and pixel, or 0.
    table.assign(static_cast<size_t>(largestCode + 1) * static_cast<size_t>(alphabet), 0);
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
            if (entry != nullptr)
                *entry = static_cast<uint16_t>(next);
            Match found = {value, pos + 1};
            int budget = 256;
            longestMatch(table, alphabet, pixels, others, count, value, pos + 1, found, budget);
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
            ++next;
        }
        return best;
    };
    size_t pos = 0;
    Match match = count > 0 ? matchFrom(0, -1) : Match{0, 0};
    while (pos < count) {
        writer.put(match.node, width);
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
    return filled;
}

// --- Frames ---------------------------------------------------------------------------

struct Rectangle {
    int left, top, width, height;
};

Rectangle changedRectangle(const AnimationChunk& chunk)
{
    const size_t w = static_cast<size_t>(chunk.width);
    int top = -1, bottom = -1;
    for (int y = 0; y < chunk.height; ++y) {
        if (std::memcmp(&chunk.previous[y * w], &chunk.current[y * w], w) != 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0)
        return {0, 0, 1, 1}; // unchanged: one pixel, as it was
    int left = chunk.width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* a = &chunk.previous[y * w];
        const uint8_t* b = &chunk.current[y * w];
        int x = 0;
        while (x < left && a[x] == b[x])
            ++x;
        left = std::min(left, x);
        int r = chunk.width - 1;
        while (r > right && a[r] == b[r])
            --r;
        right = std::max(right, r);
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// The rectangle's pixels, rows in order, as `indices` and `unchanged` (1
// where the pixel shows what the frame before showed).
void cutRectangle(const AnimationChunk& chunk, const Rectangle& area, std::vector<uint8_t>& indices,
                  std::vector<uint8_t>& unchanged)
{
    indices.resize(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
    unchanged.resize(indices.size());
    for (int y = 0; y < area.height; ++y) {
        const size_t from = static_cast<size_t>(area.top + y) * static_cast<size_t>(chunk.width) +
                            static_cast<size_t>(area.left);
        const size_t to = static_cast<size_t>(y) * static_cast<size_t>(area.width);
        std::memcpy(&indices[to], &chunk.current[from], static_cast<size_t>(area.width));
        for (int x = 0; x < area.width; ++x)
            unchanged[to + static_cast<size_t>(x)] = chunk.previous[from + static_cast<size_t>(x)] == chunk.current[from + static_cast<size_t>(x)];
    }
}

// The pixels with each unchanged one either kept or made `clear`, chosen so
// that the rows (one sequence, as LZW reads them) change value the fewest
// times; `preferClear` breaks ties. A pixel that changed keeps its colour.
void fewestRuns(const std::vector<uint8_t>& indices, const std::vector<uint8_t>& unchanged, uint8_t clear,
                bool preferClear, std::vector<uint8_t>& coded)
{
    const size_t n = indices.size();
    coded.resize(n);
    // from[i]: bit s set when the best way to reach pixel i in state s (0
    // kept, 1 clear) came from state 1 at pixel i - 1.
    std::vector<uint8_t> from(n, 0);
    const unsigned impossible = 1u << 30;
    unsigned cost[2] = {0, unchanged[0] ? 0u : impossible};
    for (size_t i = 1; i < n; ++i) {
        const uint8_t value[2] = {indices[i], clear};
        const uint8_t before[2] = {indices[i - 1], clear};
        unsigned next[2];
        for (int s = 0; s < 2; ++s) {
            if (s == 1 && !unchanged[i]) {
                next[1] = impossible;
                continue;
            }
            const unsigned viaKept = cost[0] + (before[0] != value[s]);
            const unsigned viaClear = cost[1] + (before[1] != value[s]);
            const bool clearWins = viaClear < viaKept || (viaClear == viaKept && preferClear);
            next[s] = clearWins ? viaClear : viaKept;
            if (clearWins)
                from[i] |= static_cast<uint8_t>(1 << s);
        }
        cost[0] = next[0];
        cost[1] = next[1];
    }
    int state = cost[1] < cost[0] || (cost[1] == cost[0] && preferClear) ? 1 : 0;
    for (size_t i = n; i-- > 0;) {
        coded[i] = state == 1 ? clear : indices[i];
        state = (from[i] >> state) & 1;
    }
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

// The coding of `pixels` (either rule for a full table) put into `best`
// when shorter than what `best` holds; `trial` is scratch space.
void keepShorter(const std::vector<uint8_t>& pixels, const uint8_t* others, int minCodeSize,
                 std::vector<uint8_t>& best, bool& haveBest, std::vector<uint8_t>& trial, std::vector<uint16_t>& table)
{
    for (bool keep : {true, false}) {
        trial.clear();
        const bool filled = compressLzw(pixels.data(), others, pixels.size(), minCodeSize, keep, trial, table);
        if (!haveBest || trial.size() < best.size()) {
            best.swap(trial);
            haveBest = true;
        }
        if (!filled)
            break; // the other rule gives the same
    }
}

// The frame in `chunk.current` (against `chunk.previous` if there is one)
// as its blocks: the graphic control, the image descriptor and the data.
void codeFrame(AnimationChunk& chunk, int delay, std::vector<uint8_t>& out)
{
    const int minCodeSize = paletteBits(chunk.background, chunk.colour) + 1;
    std::vector<uint16_t> table;
    std::vector<uint8_t> best, trial;
    bool haveBest = false;
    if (chunk.background == Background::transparent) {
        // A transparent frame cannot be laid over the last one (its clear
        // pixels would show the old ones): each is whole, and cleared
        // after it.
        putGraphicControl(out, 2, delay, transparentIndex);
        putImageDescriptor(out, {0, 0, chunk.width, chunk.height});
        keepShorter(chunk.current, nullptr, minCodeSize, best, haveBest, trial, table);
        out.insert(out.end(), best.begin(), best.end());
        return;
    }
    const Rectangle area = chunk.havePrevious ? changedRectangle(chunk) : Rectangle{0, 0, chunk.width, chunk.height};
    std::vector<uint8_t> indices, unchanged;
    if (chunk.havePrevious) {
        cutRectangle(chunk, area, indices, unchanged);
    } else {
        indices = chunk.current;
        unchanged.assign(indices.size(), 0);
    }
    keepShorter(indices, nullptr, minCodeSize, best, haveBest, trial, table);
    int transparent = -1;
    const int clear = chunk.havePrevious ? freeIndex(indices, unchanged, 1 << minCodeSize) : -1;
    if (clear >= 0) {
        const size_t opaqueSize = best.size();
        // Runs first (the fewest changes of value along the rows), then
        // each code as long as the table allows, an unchanged pixel read
        // as clear where that goes on further.
        std::vector<uint8_t> coded, others(indices.size());
        for (size_t i = 0; i < indices.size(); ++i)
            others[i] = unchanged[i] ? static_cast<uint8_t>(clear) : indices[i];
        for (bool preferClear : {false, true}) {
            fewestRuns(indices, unchanged, static_cast<uint8_t>(clear), preferClear, coded);
            keepShorter(coded, others.data(), minCodeSize, best, haveBest, trial, table);
        }
        if (best.size() < opaqueSize)
            transparent = clear;
    }
    putGraphicControl(out, 1, delay, transparent);
    putImageDescriptor(out, area);
    out.insert(out.end(), best.begin(), best.end());
}

bool writeBytes(FILE* file, const std::vector<uint8_t>& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

void primeGif(AnimationChunk& chunk, const Picture& picture)
{
    indexPicture(picture, chunk.colour, {}, {}, chunk.previous);
    chunk.previousPicture = picture.rgba;
    chunk.havePrevious = true;
}

bool addGifFrame(AnimationChunk& chunk, const Picture& picture, int delay, std::string& error)
{
    indexPicture(picture, chunk.colour, chunk.previousPicture, chunk.previous, chunk.current);
    chunk.work.clear();
    codeFrame(chunk, delay, chunk.work);
    if (!writeBytes(chunk.file, chunk.work)) {
        error = "cannot write " + chunk.path + " (a part of the GIF): " + std::strerror(errno);
        return false;
    }
    chunk.previous.swap(chunk.current);
    chunk.previousPicture.assign(picture.rgba.begin(), picture.rgba.end());
    chunk.havePrevious = true;
    return true;
}

bool endGifChunk(AnimationChunk& chunk, std::string& error)
{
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
    const int bits = paletteBits(background, colour);
    const uint8_t backgroundIndex = background == Background::white         ? whiteIndex
                                    : background == Background::transparent ? transparentIndex
                                                                            : blackIndex;
    std::vector<uint8_t> head = {'G', 'I', 'F', '8', '9', 'a',
                                 static_cast<uint8_t>(width & 0xff), static_cast<uint8_t>(width >> 8),
                                 static_cast<uint8_t>(height & 0xff), static_cast<uint8_t>(height >> 8),
                                 // a global map of 2^(bits+1) entries, 8 bits a primary
                                 static_cast<uint8_t>(0xf0 | bits), backgroundIndex, 0};
    const size_t paletteStart = head.size();
    head.insert(head.end(), paletteBytes, paletteBytes + 3 * (2 << bits));
    if (colour.twoSided) {
        head[paletteStart + 3 * paperIndex] = colour.r;
        head[paletteStart + 3 * paperIndex + 1] = colour.g;
        head[paletteStart + 3 * paperIndex + 2] = colour.b;
    }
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

const AnimationCodec gifCodec = {primeGif, addGifFrame, endGifChunk, joinGif};
