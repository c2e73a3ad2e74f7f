#include "lesson/step2.h"

#include "lesson/controller.h"
#include "lesson/flap.h"
#include "lesson/step_plan.h"

Step2Record Step2Anim = {};

namespace {

// The flap ends 1 degree past flat.
constexpr Change<Step2Record> fold[] = {add(&Step2Record::flapAngle, 1)};

constexpr Move<Step2Record> moves[] = {{&Step2Record::phase1, 181, fold}};

constexpr StepPhase phases[] = {
    {1, DiagramKind::fold, "Fold the triangle in half: bring the top left corner down onto the bottom right corner."},
};

} // namespace

// The triangle's two halves, each two layers with the coloured side out.
constinit const StepPlan step2Plan = planOf(moves, phases, "cc");

void startStep2()
{
    stepIndex = 2;
    Step2Anim = {};
}

void advanceStep2()
{
    advanceMoves(Step2Anim, moves);
}

void drawStep2()
{
    glPushMatrix();
    // One white for both fills: neither sets a colour of its own.
    glColor3f(1.0f, 1.0f, 1.0f);
    glRotatef(-45.0f, 0.0f, 0.0f, 1.0f);
    drawTriangles({{0.0f, 0.0f, 0.0f}, {0.0f, -14.2f, 0.0f}, {14.2f, 0.0f, 0.0f}});

    // The fold line is this frame's Y axis, from the centre through the
    // bottom-left corner.
    rotateBy(Step2Anim.flapAngle, 0.0f, 1.0f, 0.0f);
    drawTriangles({{0.0f, 0.0f, 0.0f}, {-14.2f, 0.0f, 0.0f}, {0.0f, -14.2f, 0.0f}});
    // The fold edge sits 0.03 in front of the flap; the other two edges lie on it.
    drawSegments({{0.0f, 0.0f, 0.03f},
                  {0.0f, -14.2f, 0.03f},
                  {0.0f, -14.2f, 0.0f},
                  {-14.2f, 0.0f, 0.0f},
                  {-14.2f, 0.0f, 0.0f},
                  {0.0f, 0.0f, 0.0f}});
    glPopMatrix();
}
