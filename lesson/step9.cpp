#include "lesson/step9.h"

#include "lesson/controller.h"
#include "lesson/pieces.h"
#include "lesson/step_plan.h"

Step9Record Step9Anim = {};

namespace {

using R = Step9Record;

// While the head comes down the neck's outer crease corner moves in and
// out of the middle plane and back, so the layers part as it passes.
constexpr Change<R> headDown[] = {
    add(&R::headDrop, 0.05f),
    add(&R::cornerInset, 0.005f).untilTick(40),
    add(&R::cornerLift, 0.01f).untilTick(40),
    add(&R::cornerInset, -0.005f).fromTick(41),
    add(&R::cornerLift, -0.01f).fromTick(41),
};
constexpr Change<R> wingsDown[] = {add(&R::wingAngle, 1)};

constexpr Move<R> moves[] = {
    {&R::phase1, 81, headDown},
    {&R::phase2, 101, wingsDown},
};

constexpr StepPhase phases[] = {
    {1,
     DiagramKind::reverse,
     "Fold the tip of the right point down inside itself, between its layers, to make the head.",
     {0, 0, 2, "Seen closer."}},
    {2, DiagramKind::fold, "Fold the wings down, one to the front and one to the back. Your crane is finished!"},
};

} // namespace

// The body, the wings, the lower body, neck, tail and head.
constinit const StepPlan step9Plan = planOf(moves, phases, "cccccccccccccccc");

void startStep9()
{
    stepIndex = 9;
    Step9Anim = {};
}

void advanceStep9()
{
    advanceMoves(Step9Anim, moves);
}

// One wing: the upper flap of a layer as a right and a left half, hinged
// on the X axis, with the halves outlined on opposite sides.
static void drawWing(int32_t angle, float rightLift)
{
    glPushMatrix();
    glRotatef(static_cast<float>(angle), 1.0f, 0.0f, 0.0f);
    drawUpperFlap(rightLift, -rightLift);
    glPopMatrix();
}

void drawStep9()
{
    const Step9Record& anim = Step9Anim;
    const PaperPoint centre = {0.0f, 0.0f, 0.0f};
    const PaperPoint crease = {4.7f, 4.0f, 0.0f};
    const PaperPoint tail = {-7.2f, 6.0f, 0.0f};
    const float cornerX = 6.13f - anim.cornerInset;
    const float headY = 6.0f - anim.headDrop;
    const PaperPoint frontCorner = {cornerX, 4.0f, 0.1f + anim.cornerLift};
    const PaperPoint backCorner = {cornerX, 4.0f, -0.1f - anim.cornerLift};
    const PaperPoint headTip = {7.2f, headY, 0.0f};
    const PaperPoint frontCornerLine = {cornerX, 4.0f, 0.13f + anim.cornerLift};
    const PaperPoint backCornerLine = {cornerX, 4.0f, -0.13f - anim.cornerLift};
    // The tip's outline vertices stand 0.03 in front on both layers.
    const PaperPoint headTipLine = {7.2f, headY, 0.03f};

    glPushMatrix();
    glTranslatef(0.0f, 1.0f, 0.0f);

    // Body ridge: a low tent over the middle plane.
    glPushMatrix();
    drawFlap({0.0f, 4.0f, 0.0f}, {-4.0f, 0.0f, 0.3f}, {4.0f, 0.0f, 0.3f}, 0.03f);
    drawFlap({0.0f, 4.0f, 0.0f}, {-4.0f, 0.0f, -0.3f}, {4.0f, 0.0f, -0.3f}, -0.03f);
    glPopMatrix();

    // The first wing folds toward the viewer, the second away.
    drawWing(anim.wingAngle, 0.03f);
    drawWing(-anim.wingAngle, -0.03f);

    // Lower body.
    glPushMatrix();
    drawLowerBody(1, 0.3f, -0.3f);
    glPopMatrix();
    glPushMatrix();
    drawLowerBody(-1, 0.3f, -0.3f);
    glPopMatrix();

    // Neck, sharing its outer crease corner with the head.
    glPushMatrix();
    drawFlap(centre, {3.2f, -2.0f, 0.3f}, frontCorner, crease, 0.0f);
    drawFlap(centre, crease, backCorner, {3.2f, -2.0f, -0.3f}, 0.0f);
    glPopMatrix();

    // Tail.
    glPushMatrix();
    drawFlap(centre, tail, {-3.2f, -2.0f, 0.3f}, 0.0f);
    drawFlap(centre, tail, {-3.2f, -2.0f, -0.3f}, 0.0f);
    glPopMatrix();

    // Head, front layer: the outline's last segment runs 0.1 to the right
    // of the edge from the crease to the tip.
    glPushMatrix();
    drawFill(GL_TRIANGLES, {headTip, frontCorner, crease});
    drawSegments({headTipLine, frontCornerLine, frontCornerLine, crease, {4.8f, 4.0f, 0.0f}, {7.3f, headY, 0.03f}});
    glPopMatrix();

    // Head, back layer.
    glPushMatrix();
    drawFill(GL_TRIANGLES, {headTip, backCorner, crease});
    drawSegments({headTipLine, backCornerLine, backCornerLine, crease, crease, headTipLine});
    glPopMatrix();

    glPopMatrix();
}
