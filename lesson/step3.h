// Fold step 3.
#pragma once

void startStep3();
void advanceStep3();
void drawStep3();
