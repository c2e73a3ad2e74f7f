// Fold step 7: the model turned over about its vertical axis, then the
// petal fold of step 6 made again on the back layer.
#pragma once

#include <cstdint>

// Its phase<k> counters count the ticks done in the step's moves
// (lesson/moves.h).
struct Step7Record {
    int32_t phase1;
    int32_t phase2;
    float cornerInset;
    float cornerRise;
    float cornerLift;
    float tipRise;
    float tipLift;
    int32_t turnAngle;
};

extern Step7Record Step7Anim;

// Its moves, phases and paper sides (lesson/step_plan.h).
struct StepPlan;
extern const StepPlan step7Plan;

void startStep7();
void advanceStep7();
void drawStep7();
