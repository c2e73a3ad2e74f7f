#include "lesson/step7.h"

#include "lesson/controller.h"
#include "lesson/petal.h"

Step7Record Step7Anim = {};

void startStep7()
{
    stepIndex = 7;
    Step7Anim = {};
}

void advanceStep7()
{
    if (Step7Anim.phase1 <= 180) {
        Step7Anim.phase1 += 1;
        Step7Anim.turnAngle += 1;
    }
    // The fold starts on the tick that completes the turn. The back layer
    // stands out toward -z, which faces the viewer once the model is turned.
    if (Step7Anim.phase1 == 181 && Step7Anim.phase2 <= 68) {
        Step7Anim.phase2 += 1;
        advancePetalFold(Step7Anim, Step7Anim.phase2, -1.0f);
    }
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
