#include "lesson/step6.h"

#include "lesson/controller.h"
#include "lesson/petal.h"

Step6Record Step6Anim = {};

void startStep6()
{
    stepIndex = 6;
    Step6Anim = {};
}

void advanceStep6()
{
    if (Step6Anim.phase1 <= 68) {
        Step6Anim.phase1 += 1;
        advancePetalFold(Step6Anim, Step6Anim.phase1, 1.0f);
    }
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
