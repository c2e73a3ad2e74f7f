// Fold step 9: the head brought down over its crease, then the wings
// folded down to either side; the finished crane.
#pragma once

#include <cstdint>

// Its phase<k> counters count the ticks done in the step's moves
// (lesson/moves.h).
struct Step9Record {
    int32_t phase1;
    int32_t phase2;
    int32_t wingAngle;
    float headDrop;
    float cornerInset;
    float cornerLift;
};

extern Step9Record Step9Anim;

// Its moves, phases and paper sides (lesson/step_plan.h).
struct StepPlan;
extern const StepPlan step9Plan;

void startStep9();
void advanceStep9();
void drawStep9();
