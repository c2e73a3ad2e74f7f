#include "export/gif_lzw.h"

#include "export/gif_codes.h"
#include "export/gif_scan.h"

#include <algorithm>

namespace {

// Codes of growing width, least significant bit first, in sub-blocks of at
// most 255 bytes after the minimum code size.
struct CodeWriter {
    std::vector<uint8_t>& out;
    uint32_t bits = 0;
    int count = 0;
    size_t blockStart = 0;

    void byte(uint8_t b)
    {
        if (out.size() - blockStart == gifLargestSubBlock + 1) {
            out[blockStart] = gifLargestSubBlock;
            blockStart = out.size();
            out.push_back(0); // the next sub-block's size, set when it ends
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
            out.push_back(gifBlockTerminator);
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
    const size_t ahead = stretchEnd(pixels + pos, pixel, others != nullptr ? others + pos : nullptr, pixel, 1, most);
    node = runs.code[static_cast<size_t>(pixel) * (gifLargestCode + 2) + static_cast<size_t>(run) + ahead];
    return ahead;
}

// A string of the code table that the pixels can be read as: its code,
// and where it ends.
struct Match {
    int node;
    size_t end;
};

// Where the longest string of the code table that the pixels from `pos`
// on can be read as ends, starting from `node` (a string already read up
// to `pos`). A pixel whose value in `others` differs may be read as either
// (it shows the same either way), so the table's strings branch there;
// `budget` bounds the nodes tried off the string first followed.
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
        const int other = others != nullptr && others[pos] != pixels[pos]
                              ? table[(static_cast<size_t>(node) << bits) + others[pos]]
                              : 0;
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
Match followString(const uint16_t* table, const RunCodes& runs, int bits, const uint8_t* pixels, size_t count, int node,
                   size_t pos)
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

// How far longestMatch tries the strings off the one it follows first.
const int branchBudget = 1024;

} // namespace

void RunCodes::reset(int alphabet)
{
    length.resize(gifLargestCode + 1);
    value.resize(gifLargestCode + 1);
    code.resize(static_cast<size_t>(alphabet) * (gifLargestCode + 2));
    longest.assign(static_cast<size_t>(alphabet), 1);
    for (int c = 0; c < alphabet; ++c) {
        length[static_cast<size_t>(c)] = 1;
        value[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
        code[static_cast<size_t>(c) * (gifLargestCode + 2) + 1] = static_cast<uint16_t>(c);
    }
    // The clear and end codes are no strings.
    length[static_cast<size_t>(alphabet)] = length[static_cast<size_t>(alphabet) + 1] = 0;
}

void RunCodes::add(int before, uint8_t pixel, int next)
{
    const int run = length[static_cast<size_t>(before)];
    const bool longer = run != 0 && value[static_cast<size_t>(before)] == pixel;
    length[static_cast<size_t>(next)] = static_cast<uint16_t>(longer ? run + 1 : 0);
    value[static_cast<size_t>(next)] = pixel;
    if (longer) {
        code[static_cast<size_t>(pixel) * (gifLargestCode + 2) + static_cast<size_t>(run) + 1] =
            static_cast<uint16_t>(next);
        longest[pixel] = run + 1;
    }
}

Coded compressLzw(const uint8_t* pixels, const uint8_t* others, size_t count, int minCodeSize, bool keepFullTable,
                  std::vector<uint8_t>& out, LzwSpace& space, size_t limit)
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
    table.assign(static_cast<size_t>(gifLargestCode + 1) * static_cast<size_t>(alphabet), 0);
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
            uint16_t* entry = before >= 0 && next <= gifLargestCode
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
                int budget = branchBudget;
                longestMatch(table, runs, minCodeSize, pixels, others, count, value, pos + 1, found, budget);
            }
            if (entry != nullptr)
                *entry = 0;
            if (found.end > best.end) {
                best = found;
                bestValue = value;
            }
        }
        if (before >= 0 && next <= gifLargestCode) {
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
        if (next >= (1 << width) && width < gifWidestCode)
            ++width;
        pos = match.end;
        if (pos == count)
            break;
        if (next > gifLargestCode) {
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
