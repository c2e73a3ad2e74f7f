#include "lesson/step6.h"

#include "lesson/controller.h"
#include "lesson/petal.h"
#include "lesson/step_plan.h"

Step6Record Step6Anim = {};

namespace {

constexpr auto petalFold = petalFoldChanges<Step6Record>(1.0f);

constexpr Move<Step6Record> moves[] = {{&Step6Record::phase1, petalFoldTicks, petalFold}};

constexpr StepPhase phases[] = {
    {1, DiagramKind::petal,
     "Lift the bottom corner of the top layer up along the crease, letting its sides fold in along the creases "
     "to the centre. Press flat: a petal fold."},
};

} // namespace

// The centre triangles, the square behind, the top; the petal's centre
// pieces; the lower sides, which fold in and show the inside; the upper
// sides.
constinit const StepPlan step6Plan = planOf(moves, phases, "ccccccffcc");

void startStep6()
{
    stepIndex = 6;
    Step6Anim = {};
}

void advanceStep6()
{
    advanceMoves(Step6Anim, moves);
}

void drawStep6()
{
    glPushMatrix();

    glPushMatrix();
    drawDiamondCentre(0.03f);
    // The square diamond behind the layer, showing where the side corners
    // have left it.
    drawSquareDiamond();
    glPopMatrix();

    drawPetalTop(std::nullopt);
    drawPetalPieces(petalPoseOf(Step6Anim), 0.03f);

    glPopMatrix();
}
