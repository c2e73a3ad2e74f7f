/*
 * Maps each fold step's number to its functions, tick count and caption as plain data, so a caller
 * can index by step instead of switching over it.
 */
#include "lesson/step_table.h"

#include "lesson/steps.h"

// A row's position is its step number. Step 9's count, traced: phase1 reaches 81 on tick 81, which
// also makes the first of 101 phase2 increments, so the last falls on tick 181.
const FoldStep foldSteps[foldStepCount + 1] = {
    {nullptr, nullptr, nullptr, 0, "The flat sheet."},
    {startStep1, advanceStep1, drawStep1, 181,
     "The diagonal fold: the square folds in half into a triangle."},
    {startStep2, advanceStep2, drawStep2, 181,
     "The second half-fold: the triangle folds in half again."},
    {startStep3, advanceStep3, drawStep3, 226,
     "The squash of the first side: its top layer opens into a square on one corner."},
    {startStep4, advanceStep4, drawStep4, 341,
     "The turn-over and the squash of the second side: the square base."},
    {startStep5, advanceStep5, drawStep5, 503,
     "The side and top folds, and their unfolding, which leave the creases."},
    {startStep6, advanceStep6, drawStep6, 69,
     "The petal fold on the front: a long narrow diamond."},
    {startStep7, advanceStep7, drawStep7, 249,
     "The turn and the petal fold on the back: the same diamond on both faces."},
    {startStep8, advanceStep8, drawStep8, 183,
     "The two points swung up between the layers, to either side."},
    {startStep9, advanceStep9, drawStep9, 181,
     "The head brought down and the wings folded: a crane."},
};
