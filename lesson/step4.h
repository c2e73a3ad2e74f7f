// Fold step 4.
#pragma once

void startStep4();
void advanceStep4();
void drawStep4();
