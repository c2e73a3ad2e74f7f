#include "export/gif_frames.h"

#include "export/gif_scan.h"

#include <algorithm>
#include <cstring>

namespace {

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

} // namespace

GifRectangle unite(const GifRectangle& a, const GifRectangle& b)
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

GifRectangle changedRectangle(const uint8_t* a, const uint8_t* b, int width, int height)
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

GifRectangle drawnRectangle(const uint8_t* frame, const uint8_t* next, uint8_t nothing, int width, int height)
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
    return top < 0 ? GifRectangle{} : GifRectangle{left, top, right - left + 1, bottom - top + 1};
}

void cutRectangle(const uint8_t* frame, const uint8_t* canvas, int width, const GifRectangle& area,
                  std::vector<uint8_t>& indices, std::vector<uint8_t>& unchanged)
{
    indices.resize(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
    unchanged.assign(indices.size(), 0);
    const size_t n = static_cast<size_t>(area.width);
    for (int y = 0; y < area.height; ++y) {
        const size_t from =
            static_cast<size_t>(area.top + y) * static_cast<size_t>(width) + static_cast<size_t>(area.left);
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
        from[i] =
            static_cast<uint8_t>((keptViaClear < keptViaKept) | ((may & (clearViaClear < clearViaKept)) << 1) |
                                 ((keptViaClear <= keptViaKept) << 2) | ((may & (clearViaClear <= clearViaKept)) << 3));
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

void clearRectangle(std::vector<uint8_t>& picture, int width, const GifRectangle& area, uint8_t value)
{
    for (int y = 0; y < area.height; ++y)
        std::memset(
            &picture[static_cast<size_t>(area.top + y) * static_cast<size_t>(width) + static_cast<size_t>(area.left)],
            value, static_cast<size_t>(area.width));
}
