#include "lesson/step9.h"

#include "lesson/controller.h"
#include "lesson/pieces.h"

Step9Record Step9Anim = {};

void startStep9()
{
    stepIndex = 9;
    Step9Anim = {};
}

void advanceStep9()
{
    Step9Record& anim = Step9Anim;
    // While the head comes down the neck's outer crease corner moves in and
    // out of the middle plane and back, so the layers part as it passes.
    if (anim.phase1 <= 80) {
        anim.phase1 += 1;
        anim.headDrop += 0.05f;
        if (anim.phase1 <= 40) {
            anim.cornerInset += 0.005f;
            anim.cornerLift += 0.01f;
        } else {
            anim.cornerInset -= 0.005f;
            anim.cornerLift -= 0.01f;
        }
    }
    if (anim.phase1 == 81 && anim.phase2 <= 100) {
        anim.phase2 += 1;
        anim.wingAngle += 1;
    }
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
    drawSegments({headTipLine,
                  frontCornerLine,
                  frontCornerLine,
                  crease,
                  {4.8f, 4.0f, 0.0f},
                  {7.3f, headY, 0.03f}});
    glPopMatrix();

    // Head, back layer.
    glPushMatrix();
    drawFill(GL_TRIANGLES, {headTip, backCorner, crease});
    drawSegments({headTipLine,
                  backCornerLine,
                  backCornerLine,
                  crease,
                  crease,
                  headTipLine});
    glPopMatrix();

    glPopMatrix();
}
