// Fold step 4: the model turned over and its second side squashed.
#pragma once

#include <cstdint>

// Its phase<k> counters count the ticks done in the step's moves
// (lesson/moves.h).
struct Step4Record {
    int32_t phase1;    // turn over, 0 to 181
    int32_t phase2;    // raise, 0 to 91
    int32_t phase3;    // squash, 0 to 71
    int32_t turnAngle; // turn of the whole model about (0, 1, 0)
    int32_t flapAngle; // turn of the flap about its hinge, on top of the turn-over
    float spread;      // opening of the flap's two layers
    float tipSlide;    // slide of the flap's tip along x and y
};

extern Step4Record Step4Anim;

// Its moves, phases and paper sides (lesson/step_plan.h).
struct StepPlan;
extern const StepPlan step4Plan;

void startStep4();
void advanceStep4();
void drawStep4();
