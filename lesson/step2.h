// Fold step 2: the triangle folded in half again.
#pragma once

#include <cstdint>

struct Step2Record {
    int32_t phase1;     // ticks done, 0 to 181
    int32_t flapAngle;  // turn of the flap about the line from the bottom-left corner, 0 up to 181
};

extern Step2Record Step2Anim;

void startStep2();
void advanceStep2();
void drawStep2();
