// Fold step 8: the two lower points swung up between the layers, which
// open about the centre line and close again part of the way.
#pragma once

#include <cstdint>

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

void startStep8();
void advanceStep8();
void drawStep8();
