// Fold step 7.
#pragma once

void startStep7();
void advanceStep7();
void drawStep7();
