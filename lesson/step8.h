// Fold step 8: the two lower points swung up between the layers, which
// open about the centre line and close again part of the way.
#pragma once

#include <cstdint>

// Its phase<k> counters count the ticks done in the step's moves
// (lesson/moves.h).
struct Step8Record {
    int32_t phase1;
    int32_t phase2;
    int32_t phase3;
    int32_t openAngle;
    float tipSpread;
    float tipRise;
    float tipLift;
};

extern Step8Record Step8Anim;

// Its moves, phases and paper sides (lesson/step_plan.h).
struct StepPlan;
extern const StepPlan step8Plan;

void startStep8();
void advanceStep8();
void drawStep8();
