// Fold step 7: the model turned over about its vertical axis, then the
// petal fold of step 6 made again on the back layer.
#pragma once

#include <cstdint>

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

void startStep7();
void advanceStep7();
void drawStep7();
