// Fold step 3: the top layer of the small triangle squashed into a square.
#pragma once

#include <cstdint>

// Its phase<k> counters count the ticks done in the step's moves
// (lesson/moves.h).
struct Step3Record {
    int32_t phase1;    // slide up, 0 to 21
    int32_t phase2;    // turn, 0 to 46
    int32_t phase3;    // raise, 0 to 91
    int32_t phase4;    // squash, 0 to 71
    float rise;        // upward slide of the lower-layer triangle
    int32_t spinAngle; // turn of that triangle about its right-angle corner
    float flapVisible; // 1.0 once the flap is drawn, else 0.0
    int32_t flapAngle; // turn of the flap about its hinge, 0 down to -91
    float spread;      // opening of the flap's two layers
    float tipSlide;    // slide of the flap's tip along x and y
};

extern Step3Record Step3Anim;

// Its moves, phases and paper sides (lesson/step_plan.h).
struct StepPlan;
extern const StepPlan step3Plan;

void startStep3();
void advanceStep3();
void drawStep3();
