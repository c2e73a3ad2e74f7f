// Fold step 1.
#pragma once

void startStep1();
void advanceStep1();
void drawStep1();
