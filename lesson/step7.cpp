#include "lesson/step7.h"

#include "lesson/controller.h"
#include "lesson/petal.h"
#include "lesson/step_plan.h"

Step7Record Step7Anim = {};

namespace {

constexpr Change<Step7Record> turn[] = {add(&Step7Record::turnAngle, 1)};
// The back layer stands out toward -z, which faces the viewer once the
// model is turned.
constexpr auto petalFold = petalFoldChanges<Step7Record>(-1.0f);

constexpr Move<Step7Record> moves[] = {
    {&Step7Record::phase1, 181, turn},
    {&Step7Record::phase2, petalFoldTicks, petalFold},
};

constexpr StepPhase phases[] = {
    {1, DiagramKind::turnOver, "Turn the model over, from left to right."},
    {2, DiagramKind::petal, "Make the same petal fold on this side."},
};

} // namespace

// As step 6, with the long diamond of step 6 in place of the square.
constinit const StepPlan step7Plan = planOf(moves, phases, "ccccccffcc");

void startStep7()
{
    stepIndex = 7;
    Step7Anim = {};
}

void advanceStep7()
{
    advanceMoves(Step7Anim, moves);
}

void drawStep7()
{
    glPushMatrix();
    glRotatef(static_cast<float>(Step7Anim.turnAngle), 0.0f, 1.0f, 0.0f);

    glPushMatrix();
    drawDiamondCentre(-0.03f);
    // The long diamond that step 6 folded on the front, as one fixed piece.
    // Only its left half and centre line are outlined, with the tips of the
    // outline reaching a little beyond the fill's.
    drawFill(GL_TRIANGLES, {{0.0f, 11.0f, 0.4f},
                            {-4.0f, 1.0f, 0.1f},
                            {0.0f, -9.0f, 0.4f},
                            {0.0f, 11.0f, 0.4f},
                            {0.0f, -9.0f, 0.4f},
                            {4.0f, 1.0f, 0.1f}});
    drawOutline({{0.0f, 11.2f, 0.43f}, {-4.0f, 1.0f, 0.13f}, {0.0f, -9.2f, 0.43f}});
    glPopMatrix();

    drawPetalTop(-0.02f);
    drawPetalPieces(petalPoseOf(Step7Anim), -0.03f);

    glPopMatrix();
}
