// Fold step 5: side triangles in, top triangle down and back, sides out.
#pragma once

#include <cstdint>

// Its phase<k> counters count the ticks done in the step's moves
// (lesson/moves.h).
struct Step5Record {
    int32_t phase1;       // side triangles fold in, 0 to 72
    int32_t phase2;       // top triangle down and back, 0 to 361
    int32_t phase3;       // side triangles unfold, 0 to 72
    float cornerInset;    // side corners' move toward the centre line along x
    float cornerRise;     // side corners' move up along y
    float cornerLift;     // z of both side corners, positive toward the viewer
    int32_t topFlapAngle; // turn of the top triangle about the line y = 1
};

extern Step5Record Step5Anim;

// Its moves, phases and paper sides (lesson/step_plan.h).
struct StepPlan;
extern const StepPlan step5Plan;

void startStep5();
void advanceStep5();
void drawStep5();
