// Fold step 5.
#pragma once

void startStep5();
void advanceStep5();
void drawStep5();
