/*
 * Gathers the steps' operations and plans into two arrays indexed by step number, so a caller can
 * run or query a step without naming it. One array holds addresses, fixed at compile time; the
 * other copies each plan's length at start-up. Both must keep the same order, with the flat sheet
 * at 0.
 */
#include "lesson/step_table.h"

#include "lesson/step_plan.h"
#include "lesson/steps.h"

namespace {

// The flat sheet lies white side up (drawn by the scene, not by the pieces).
constinit const StepPlan flatSheetPlan = {};

} // namespace

// An object's address is a constant even when the object is defined elsewhere, which is what lets
// constinit hold here.
constinit const StepPlan* const stepPlans[foldStepCount + 1] = {
    &flatSheetPlan, &step1Plan, &step2Plan, &step3Plan, &step4Plan,
    &step5Plan,     &step6Plan, &step7Plan, &step8Plan, &step9Plan,
};

// Entry 0 has null operations, so check the index before calling. Step 4's moves of 181, 91 and 71
// ticks end on 181, 271 and 341, so its length is 341.
const FoldStep foldSteps[foldStepCount + 1] = {
    {nullptr, nullptr, nullptr, flatSheetPlan.ticks, "The flat sheet.", "the flat sheet"},
    {startStep1, advanceStep1, drawStep1, step1Plan.ticks,
     "The diagonal fold: the square folds in half into a triangle.", "the diagonal fold"},
    {startStep2, advanceStep2, drawStep2, step2Plan.ticks, "The second half-fold: the triangle folds in half again.",
     "the second half-fold"},
    {startStep3, advanceStep3, drawStep3, step3Plan.ticks,
     "The squash of the first side: its top layer opens into a square on one corner.", "the squash of the first side"},
    {startStep4, advanceStep4, drawStep4, step4Plan.ticks,
     "The turn-over and the squash of the second side: the square base.", "the squash of the second side"},
    {startStep5, advanceStep5, drawStep5, step5Plan.ticks,
     "The side and top folds, and their unfolding, which leave the creases.", "the side and top creases"},
    {startStep6, advanceStep6, drawStep6, step6Plan.ticks, "The petal fold on the front: a long narrow diamond.",
     "the petal fold on the front"},
    {startStep7, advanceStep7, drawStep7, step7Plan.ticks,
     "The turn and the petal fold on the back: the same diamond on both faces.", "the petal fold on the back"},
    {startStep8, advanceStep8, drawStep8, step8Plan.ticks,
     "The two points swung up between the layers, to either side.", "the points swung up"},
    {startStep9, advanceStep9, drawStep9, step9Plan.ticks, "The head brought down and the wings folded: a crane.",
     "the head and the wings"},
};
