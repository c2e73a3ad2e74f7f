// Fold step 9.
#pragma once

void startStep9();
void advanceStep9();
void drawStep9();
