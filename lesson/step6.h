// Fold step 6: the petal fold of the front layer of the diamond.
#pragma once

#include <cstdint>

// Its phase<k> counters count the ticks done in the step's moves
// (lesson/moves.h).
struct Step6Record {
    int32_t phase1;
    float cornerInset;
    float cornerRise;
    float cornerLift;
    float tipRise;
    float tipLift;
};

extern Step6Record Step6Anim;

// Its moves, phases and paper sides (lesson/step_plan.h).
struct StepPlan;
extern const StepPlan step6Plan;

void startStep6();
void advanceStep6();
void drawStep6();
