// Fold step 8.
#pragma once

void startStep8();
void advanceStep8();
void drawStep8();
