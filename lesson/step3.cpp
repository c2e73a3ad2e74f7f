#include "lesson/step3.h"

#include "lesson/controller.h"
#include "lesson/pieces.h"
#include "lesson/step_plan.h"

Step3Record Step3Anim = {};

namespace {

using R = Step3Record;

constexpr Change<R> slideUp[] = {add(&R::rise, 0.25f)};
// At 45 degrees the top layer is split off as the flap.
constexpr Change<R> turn[] = {add(&R::spinAngle, 1), setTo(&R::flapVisible, 1.0f).onTick(45)};
constexpr Change<R> raise[] = {add(&R::flapAngle, -1)};
constexpr Change<R> squash[] = {add(&R::spread, 0.1f), add(&R::tipSlide, 0.2f)};

constexpr Move<R> moves[] = {
    {&R::phase1, 21, slideUp},
    {&R::phase2, 46, turn},
    {&R::phase3, 91, raise},
    {&R::phase4, 71, squash},
};

// The slide and the turn make one phase: both move the triangle in its plane.
constexpr StepPhase phases[] = {
    {2, DiagramKind::reposition,
     "Turn the triangle on the table a little to the left (against the clock, an eighth of a turn), until one "
     "short side runs straight down and the other straight across the top."},
    {3, DiagramKind::fold, "Lift the top layer along the upright side until it stands straight up, towards you."},
    {4, DiagramKind::squash,
     "The flap stands up towards you. Open it and press its top corner down onto the bottom corner, so that it "
     "lies flat as a square: a squash fold.",
     squashFlapView},
};

} // namespace

// The lower layers, then the squash flap's four halves.
constinit const StepPlan step3Plan = planOf(moves, phases, "ccccc");

void startStep3()
{
    stepIndex = 3;
    Step3Anim = {};
}

void advanceStep3()
{
    advanceMoves(Step3Anim, moves);
}

void drawStep3()
{
    glPushMatrix();

    // Lower layers: slid up first, then turned about the raised corner.
    glPushMatrix();
    glColor3f(1.0f, 1.0f, 1.0f);
    glTranslatef(0.0f, Step3Anim.rise, 0.0f);
    rotateBy(Step3Anim.spinAngle, 0.0f, 0.0f, 1.0f);
    drawTriangles({{0.0f, 0.0f, 0.0f}, {-10.0f, -10.0f, 0.0f}, {10.0f, -10.0f, 0.0f}});
    glPopMatrix();

    if (Step3Anim.flapVisible == 1.0f)
        drawSquashFlap(Step3Anim.flapAngle, Step3Anim.tipSlide, Step3Anim.spread);

    glPopMatrix();
}
