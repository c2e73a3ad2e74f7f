#include "lesson/step4.h"

#include "lesson/controller.h"
#include "lesson/pieces.h"
#include "lesson/step_plan.h"

Step4Record Step4Anim = {};

namespace {

using R = Step4Record;

constexpr Change<R> turnOver[] = {add(&R::turnAngle, 1)};
constexpr Change<R> raise[] = {add(&R::flapAngle, 1)};
constexpr Change<R> squash[] = {add(&R::spread, 0.1f), add(&R::tipSlide, 0.2f)};

constexpr Move<R> moves[] = {
    {&R::phase1, 181, turnOver},
    {&R::phase2, 91, raise},
    {&R::phase3, 71, squash},
};

constexpr StepPhase phases[] = {
    {1, DiagramKind::turnOver, "Turn the model over, from left to right."},
    {2, DiagramKind::fold, "Lift the triangle on this side along the centre line until it stands straight up."},
    {3, DiagramKind::squash,
     "The triangle stands up towards you. Open it and press it flat into a square, as before. Now you have the "
     "square base.",
     squashFlapView},
};

} // namespace

// The square, then the squash flap's four halves.
constinit const StepPlan step4Plan = planOf(moves, phases, "ccccc");

void startStep4()
{
    stepIndex = 4;
    Step4Anim = {};
}

void advanceStep4()
{
    advanceMoves(Step4Anim, moves);
}

void drawStep4()
{
    glPushMatrix();
    // The whole model turns over; the flap turns on its hinge inside that.
    rotateBy(Step4Anim.turnAngle, 0.0f, 1.0f, 0.0f);

    // The square made in step 3, plain and without outline.
    glPushMatrix();
    drawSquareDiamond();
    glPopMatrix();

    drawSquashFlap(Step4Anim.flapAngle, Step4Anim.tipSlide, Step4Anim.spread);
    glPopMatrix();
}
