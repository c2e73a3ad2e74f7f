// Scans over bytes eight at a time, for the GIF coder's passes over whole
// rows of palette indices (and over the RGBA pixels it indexes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A byte's value in each of a word's eight bytes, times the byte.
const uint64_t everyByte = 0x0101010101010101ull;

// Eight bytes at `p` as one word.
inline uint64_t eightAt(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// Four bytes (a pixel) at `p` as one word.
inline uint32_t fourAt(const uint8_t* p)
{
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// The end (`to` at most) of the stretch from `from` on where `a` holds
// `aValue` and, if `b` is given, `b` holds `bValue`: eight at a time, then
// one at a time.
inline size_t stretchEnd(const uint8_t* a, uint8_t aValue, const uint8_t* b, uint8_t bValue, size_t from, size_t to)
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
