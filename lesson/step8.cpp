#include "lesson/step8.h"

#include "lesson/controller.h"
#include "lesson/pieces.h"

Step8Record Step8Anim = {};

void startStep8()
{
    stepIndex = 8;
    Step8Anim = {};
}

void advanceStep8()
{
    Step8Record& anim = Step8Anim;
    if (anim.phase1 <= 30) {
        anim.phase1 += 1;
        anim.openAngle += 1;
    }
    // Out and up at 45 degrees, then back in and up twice as fast; the lift
    // follows the spread so the tips stay near the middle plane.
    if (anim.phase1 == 31 && anim.phase2 <= 132) {
        anim.phase2 += 1;
        if (anim.phase2 <= 102) {
            anim.tipSpread += 0.1f;
            anim.tipLift += 0.06f;
            anim.tipRise += 0.1f;
        } else {
            anim.tipSpread -= 0.1f;
            anim.tipLift -= 0.06f;
            anim.tipRise += 0.2f;
        }
    }
    if (anim.phase2 == 133 && anim.phase3 <= 20) {
        anim.phase3 += 1;
        anim.openAngle -= 1;
        anim.tipLift -= 0.145f;
    }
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
