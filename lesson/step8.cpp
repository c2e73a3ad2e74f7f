#include "lesson/step8.h"

#include "lesson/controller.h"
#include "lesson/pieces.h"
#include "lesson/step_plan.h"

Step8Record Step8Anim = {};

namespace {

using R = Step8Record;

constexpr Change<R> openLayers[] = {add(&R::openAngle, 1)};
// Out and up at 45 degrees, then back in and up twice as fast; the lift
// follows the spread so the tips stay near the middle plane.
constexpr Change<R> swingPoints[] = {
    add(&R::tipSpread, 0.1f).untilTick(102), add(&R::tipLift, 0.06f).untilTick(102),
    add(&R::tipRise, 0.1f).untilTick(102),   add(&R::tipSpread, -0.1f).fromTick(103),
    add(&R::tipLift, -0.06f).fromTick(103),  add(&R::tipRise, 0.2f).fromTick(103),
};
constexpr Change<R> closeLayers[] = {add(&R::openAngle, -1), add(&R::tipLift, -0.145f)};

constexpr Move<R> moves[] = {
    {&R::phase1, 31, openLayers},
    {&R::phase2, 133, swingPoints},
    {&R::phase3, 21, closeLayers},
};

constexpr StepPhase phases[] = {
    {1,
     DiagramKind::openLayers,
     "Open the front and back layers a little, the front one towards you and the back one away.",
     {0, -35, 1, "Seen from a little below."}},
    {2, DiagramKind::reverse,
     "Swing each lower point up between the layers, one to the left and one to the right: a reverse fold."},
    {3, DiagramKind::pressFlat, "Close the layers again and press them flat."},
};

} // namespace

// The upper flaps, the lower body and the points: outside throughout.
constinit const StepPlan step8Plan = planOf(moves, phases, "cccccccccccc");

void startStep8()
{
    stepIndex = 8;
    Step8Anim = {};
}

void advanceStep8()
{
    advanceMoves(Step8Anim, moves);
}

void drawStep8()
{
    const Step8Record& anim = Step8Anim;
    const float openA = static_cast<float>(anim.openAngle);
    const float openB = static_cast<float>(-anim.openAngle);
    const PaperPoint centre = {0.0f, 0.0f, 0.0f};
    const PaperPoint bodyRight = {3.2f, -2.0f, 0.0f};
    const PaperPoint bodyLeft = {-3.2f, -2.0f, 0.0f};
    const float tipY = -10.2f + anim.tipRise;

    glPushMatrix();
    glTranslatef(0.0f, 1.0f, 0.0f);

    // Upper flaps.
    glPushMatrix();
    glRotatef(openA, 0.0f, 1.0f, 0.0f);
    drawUpperFlap(0.03f, 0.03f);
    glPopMatrix();
    glPushMatrix();
    glRotatef(openB, 0.0f, 1.0f, 0.0f);
    drawUpperFlap(-0.03f, -0.03f);
    glPopMatrix();

    // Lower body.
    glPushMatrix();
    glRotatef(openA, 0.0f, 1.0f, 0.0f);
    drawLowerBody(1, 0.0f, 0.0f);
    glPopMatrix();
    glPushMatrix();
    glRotatef(openB, 0.0f, 1.0f, 0.0f);
    drawLowerBody(-1, 0.0f, 0.0f);
    glPopMatrix();

    // Lower points: the right one is made of layer A's right half and layer
    // B's, lifted to opposite sides so they meet between the opened layers.
    glPushMatrix();
    glRotatef(openA, 0.0f, 1.0f, 0.0f);
    drawFlap(centre, {anim.tipSpread, tipY, anim.tipLift}, bodyRight, 0.03f);
    drawFlap(centre, bodyLeft, {-anim.tipSpread, tipY, -anim.tipLift}, -0.03f);
    glPopMatrix();
    glPushMatrix();
    glRotatef(openB, 0.0f, 1.0f, 0.0f);
    drawFlap(centre, bodyLeft, {-anim.tipSpread, tipY, anim.tipLift}, 0.03f);
    drawFlap(centre, {anim.tipSpread, tipY, -anim.tipLift}, bodyRight, -0.03f);
    glPopMatrix();

    glPopMatrix();
}
