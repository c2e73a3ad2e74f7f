// Fold step 6: the petal fold of the front layer of the diamond.
#pragma once

#include <cstdint>

struct Step6Record {
    int32_t phase1;
    float cornerInset;
    float cornerRise;
    float cornerLift;
    float tipRise;
    float tipLift;
};

extern Step6Record Step6Anim;

void startStep6();
void advanceStep6();
void drawStep6();
