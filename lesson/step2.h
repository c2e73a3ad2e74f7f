// Fold step 2.
#pragma once

void startStep2();
void advanceStep2();
void drawStep2();
