#include "lesson/step1.h"

#include "lesson/controller.h"
#include "lesson/flap.h"
#include "lesson/step_plan.h"

Step1Record Step1Anim = {};

namespace {

// The flap ends 1 degree past flat.
constexpr Change<Step1Record> fold[] = {add(&Step1Record::flapAngle, -1)};

constexpr Move<Step1Record> moves[] = {{&Step1Record::phase1, 181, fold}};

constexpr StepPhase phases[] = {
    {1, DiagramKind::fold,
     "Fold the square in half from corner to corner: bring the top right corner down onto the bottom left "
     "corner. Now you have a triangle."},
};

} // namespace

// The fixed half and the flap, both white side up before the fold; the
// flap shows its coloured back once it is over.
constinit const StepPlan step1Plan = planOf(moves, phases, "bb");

void startStep1()
{
    stepIndex = 1;
    Step1Anim = {};
}

void advanceStep1()
{
    advanceMoves(Step1Anim, moves);
}

void drawStep1()
{
    glPushMatrix();
    // The white set here also serves the fixed half, which sets no colour.
    glColor3f(1.0f, 1.0f, 1.0f);
    glRotatef(45.0f, 0.0f, 0.0f, 1.0f);
    // Fixed half, a little behind the plane so the flap lands on top of it.
    drawTriangles({{0.0f, 14.2f, -0.2f}, {-14.2f, 0.0f, -0.2f}, {0.0f, -14.2f, -0.2f}});

    // The fold line is this frame's Y axis, the diagonal through the
    // bottom-right and top-left corners.
    rotateBy(Step1Anim.flapAngle, 0.0f, 1.0f, 0.0f);
    drawOutline({{0.0f, 14.2f, 0.0f}, {14.2f, 0.0f, 0.0f}, {0.0f, -14.2f, 0.0f}});
    drawFill(GL_TRIANGLES, {{0.0f, 14.2f, 0.0f}, {0.0f, -14.2f, 0.0f}, {14.2f, 0.0f, 0.0f}});
    glPopMatrix();
}
