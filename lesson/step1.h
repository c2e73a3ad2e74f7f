// Fold step 1: the square folded in half along a diagonal.
#pragma once

#include <cstdint>

// Its phase<k> counters count the ticks done in the step's moves
// (lesson/moves.h).
struct Step1Record {
    int32_t phase1;    // ticks done, 0 to 181
    int32_t flapAngle; // turn of the flap about the diagonal, 0 down to -181
};

extern Step1Record Step1Anim;

// Its moves, phases and paper sides (lesson/step_plan.h).
struct StepPlan;
extern const StepPlan step1Plan;

void startStep1();
void advanceStep1();
void drawStep1();
