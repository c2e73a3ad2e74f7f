// Fold step 6.
#pragma once

void startStep6();
void advanceStep6();
void drawStep6();
