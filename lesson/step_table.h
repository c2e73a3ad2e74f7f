// The nine fold steps as one table: for step k its trigger (startStep<k>),
// its tick (advanceStep<k>), its drawing in the paper frame (drawStep<k>),
// the length of its timeline and the line that tells what the fold does.
// The controller, the scene, the tools and the tests all read this table.
#pragma once

#include <cstdint>

struct FoldStep {
    void (*start)();
    void (*advance)();
    void (*draw)();
    int32_t ticks;        // the last tick that changes the step's record
    const char* caption;  // one line on the fold, for help texts and printed sheets
};

const int32_t foldStepCount = 9;

// Entry k is step k, played by the digit key '0' + k. Entry 0 stands for the
// flat sheet: no operations, no ticks.
extern const FoldStep foldSteps[foldStepCount + 1];
