// The paper in two colours, in the window (P) and in ambrel-export's
// pictures (--color): each fill shows the
// coloured side or the white one as the step's table of paper sides says
// (lesson/paper_sides.h), the flat sheet white side up; outlines stay
// black. The fills are lit by an ambient light of 1 on both faces
// (two-sided lighting), so each face shows its material's colour exactly
// and the side a fill turns to the viewer decides which; outlines are drawn
// unlit. The OpenGL 1.1 subset over ES (the web's) lights them alike.
#pragma once

#include "lesson/learner_options.h"

// Whether this build can draw the two colours.
bool paperLookDrawn();

// Around the paper of one frame: from begin to end every fill of the
// pieces takes its side's colours; the flat sheet is drawn between
// paperLookFlatSheet and end.
void beginPaperLook(PaperRgb colour);
void paperLookFlatSheet();
void endPaperLook();
