// The nine fold steps as one table: for step k its trigger (startStep<k>),
// its tick (advanceStep<k>), its drawing in the paper frame (drawStep<k>),
// the length of its timeline, its name and the line that tells what the
// fold does. The controller, the scene, the tools and the tests all read
// this table; the step's moves, phases and paper sides are its own
// (stepPlans, lesson/step_plan.h).
#pragma once

#include <cstdint>

struct StepPlan;

struct FoldStep {
    void (*start)();
    void (*advance)();
    void (*draw)();
    int32_t ticks;       // the last tick that changes the step's record: the end of its last move
    const char* caption; // one line on the fold, for help texts and printed sheets
    const char* name;    // a few words, lower-case, after "Step k: " in a caption
};

const int32_t foldStepCount = 9;

// Entry k is step k, played by the digit key '0' + k. Entry 0 stands for the
// flat sheet: no operations, no ticks. The lengths are copied from the
// steps' plans while the program starts (before main), so no other file's
// start-up code may read them.
extern const FoldStep foldSteps[foldStepCount + 1];

// Entry k is step k's own table; the flat sheet's has no moves and no
// phases. Constant from the start.
extern const StepPlan* const stepPlans[foldStepCount + 1];
