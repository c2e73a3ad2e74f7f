// Which side of the paper each fill of a fold step shows, for drawing the
// paper in two colours: folding paper is coloured on one side, and that
// side ends outside the finished crane. The drawing's corner orders do not
// follow the paper's sides, so each step lists its fills in its own table
// (lesson/step_plan.h), in the order it draws them (lesson/flap.h's
// paperBlockHook counts them), one letter each:
//   f  the front (corners anticlockwise as seen) is the coloured side, the back white
//   b  the back is the coloured side, the front white
//   c  coloured on both faces: a piece of several layers, outside on both
//   w  white on both faces: the inside of the paper
#pragma once

#include "lesson/step_table.h"

#include <array>

// Entry k for step k; the flat sheet (entry 0) lies white side up. Made
// from the steps' tables while the program starts (before main), so no
// other file's start-up code may read it.
extern const std::array<const char*, foldStepCount + 1> paperSides;
