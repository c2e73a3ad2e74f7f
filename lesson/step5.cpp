#include "lesson/step5.h"

#include "lesson/controller.h"
#include "lesson/pieces.h"
#include "lesson/step_plan.h"

Step5Record Step5Anim = {};

namespace {

using R = Step5Record;

// Every outline of this step sits this far in front of its fill.
const float outlineLift = 0.03f;

// The side corners stand out toward the viewer for the first 35 ticks of a
// move and come back for the rest, ending a little behind the plane.
constexpr Change<R> swingOut = add(&R::cornerLift, 0.057f).untilTick(35);
constexpr Change<R> swingBack = add(&R::cornerLift, -0.057f).fromTick(36);

constexpr Change<R> sidesIn[] = {add(&R::cornerInset, 0.1f), add(&R::cornerRise, 0.043f), swingOut, swingBack};
constexpr Change<R> topDownAndBack[] = {add(&R::topFlapAngle, 1).untilTick(180),
                                        add(&R::topFlapAngle, -1).fromTick(181)};
constexpr Change<R> sidesOut[] = {add(&R::cornerInset, -0.1f), add(&R::cornerRise, -0.043f), swingOut, swingBack};

constexpr Move<R> moves[] = {
    {&R::phase1, 72, sidesIn},
    {&R::phase2, 361, topDownAndBack},
    {&R::phase3, 72, sidesOut},
};

constexpr StepPhase phases[] = {
    {1, DiagramKind::fold, "Fold the lower left and right edges of the top layer in to the centre line."},
    {2, DiagramKind::foldAndUnfold,
     "Fold the top triangle down over the flaps, press hard, then fold it back up again."},
    {3, DiagramKind::unfold, "Unfold the two side flaps again. The folds leave creases for the next step."},
};

} // namespace

// The centre triangles; the top triangle and the two side flaps, each one
// layer whose back, the inside of the base, shows when it folds.
constinit const StepPlan step5Plan = planOf(moves, phases, "ccfff");

void startStep5()
{
    stepIndex = 5;
    Step5Anim = {};
}

void advanceStep5()
{
    advanceMoves(Step5Anim, moves);
}

void drawStep5()
{
    glPushMatrix();

    // Centre triangles with the centre line and the horizontal crease.
    glPushMatrix();
    drawDiamondCentre(outlineLift);
    glPopMatrix();

    // Top triangle, hinged on the line y = 1; a positive angle brings its
    // tip toward the viewer.
    glPushMatrix();
    glTranslatef(0.0f, 1.0f, 0.0f);
    rotateBy(Step5Anim.topFlapAngle, 1.0f, 0.0f, 0.0f);
    drawFlap({0.0f, 4.0f, 0.0f}, {-4.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, outlineLift);
    glPopMatrix();

    drawDiamondSides(sideCornersOf(Step5Anim), outlineLift);

    glPopMatrix();
}
