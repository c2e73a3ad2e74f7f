// Fold step 2: the triangle folded in half again.
#pragma once

#include <cstdint>

// Its phase<k> counters count the ticks done in the step's moves
// (lesson/moves.h).
struct Step2Record {
    int32_t phase1;    // ticks done, 0 to 181
    int32_t flapAngle; // turn of the flap about the line from the bottom-left corner, 0 up to 181
};

extern Step2Record Step2Anim;

// Its moves, phases and paper sides (lesson/step_plan.h).
struct StepPlan;
extern const StepPlan step2Plan;

void startStep2();
void advanceStep2();
void drawStep2();
