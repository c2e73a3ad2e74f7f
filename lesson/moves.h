// A fold step's timeline as data: its moves, one after another, each with
// its length in ticks and what it changes on each of its ticks. The
// record's counters phase1, phase2, ... count the moves: counter k holds
// the ticks move k has done. Move k + 1 starts on the tick that ends move
// k, so that tick makes both moves' changes, move k's first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// What a move changes on each tick: a step added to an integer field (an
// angle in degrees) or to a float field (a distance), or a float field set
// (step 3's flag). A change may hold on some of the move's ticks only,
// `from` to `to`, counted by the move's counter after its increment.
template <class Record> struct Change {
    int32_t Record::*degrees = nullptr;
    float Record::*units = nullptr;
    int32_t degreeStep = 0;
    float unitStep = 0.0f;
    bool sets = false;
    int32_t from = 1;
    int32_t to = INT32_MAX;

    constexpr Change onTicks(int32_t first, int32_t last) const
    {
        Change c = *this;
        c.from = first;
        c.to = last;
        return c;
    }
    constexpr Change onTick(int32_t tick) const { return onTicks(tick, tick); }
    constexpr Change untilTick(int32_t last) const { return onTicks(1, last); }
    constexpr Change fromTick(int32_t first) const { return onTicks(first, INT32_MAX); }
};

template <class Record> constexpr Change<Record> add(int32_t Record::*field, int32_t step)
{
    Change<Record> c;
    c.degrees = field;
    c.degreeStep = step;
    return c;
}

// One single-precision addition per tick: the field is a running sum.
// A negative step subtracts, bit for bit as `-=` would.
template <class Record> constexpr Change<Record> add(float Record::*field, float step)
{
    Change<Record> c;
    c.units = field;
    c.unitStep = step;
    return c;
}

template <class Record> constexpr Change<Record> setTo(float Record::*field, float value)
{
    Change<Record> c = add(field, value);
    c.sets = true;
    return c;
}

template <class Record> struct Move {
    int32_t Record::*counter; // the record's phase<k> field
    int32_t ticks;
    const Change<Record>* changes;
    size_t changeCount;

    template <size_t n>
    constexpr Move(int32_t Record::*counter, int32_t ticks, const Change<Record> (&changes)[n])
        : counter(counter), ticks(ticks), changes(changes), changeCount(n)
    {
    }
    template <size_t n>
    constexpr Move(int32_t Record::*counter, int32_t ticks, const std::array<Change<Record>, n>& changes)
        : counter(counter), ticks(ticks), changes(changes.data()), changeCount(n)
    {
    }
};

// One tick of the step: the moves are tested in order, so a move that
// ends on this tick lets the next one start on it. A move runs while its
// counter is short of its length and, after the first, once the move
// before has run all of its ticks.
template <class Record, size_t n> void advanceMoves(Record& record, const Move<Record> (&moves)[n])
{
    for (size_t m = 0; m < n; ++m) {
        if (m > 0 && record.*moves[m - 1].counter != moves[m - 1].ticks)
            continue;
        int32_t& done = record.*moves[m].counter;
        if (done >= moves[m].ticks)
            continue;
        done += 1;
        for (size_t i = 0; i < moves[m].changeCount; ++i) {
            const Change<Record>& c = moves[m].changes[i];
            if (done < c.from || done > c.to)
                continue;
            if (c.degrees != nullptr)
                record.*c.degrees += c.degreeStep;
            else if (c.sets)
                record.*c.units = c.unitStep;
            else
                record.*c.units += c.unitStep;
        }
    }
}
