#include "lesson/step5.h"

#include "lesson/controller.h"
#include "lesson/pieces.h"

Step5Record Step5Anim = {};

namespace {

// Every outline of this step sits this far in front of its fill.
const float outlineLift = 0.03f;

// The side corners stand out toward the viewer for the first 35 ticks of a
// phase and come back for the rest, ending a little behind the plane.
void swingCorners(int32_t phaseTicks)
{
    if (phaseTicks <= 35)
        Step5Anim.cornerLift += 0.057f;
    else
        Step5Anim.cornerLift -= 0.057f;
}

} // namespace

void startStep5()
{
    stepIndex = 5;
    Step5Anim = {};
}

void advanceStep5()
{
    Step5Record& s = Step5Anim;
    // Each phase's last tick is the next one's first: the tests run in order
    // within the same tick.
    if (s.phase1 <= 71) {
        s.phase1 += 1;
        s.cornerInset += 0.1f;
        s.cornerRise += 0.043f;
        swingCorners(s.phase1);
    }
    if (s.phase1 == 72 && s.phase2 <= 360) {
        s.phase2 += 1;
        if (s.phase2 <= 180)
            s.topFlapAngle += 1;
        else
            s.topFlapAngle -= 1;
    }
    if (s.phase2 == 361 && s.phase3 <= 71) {
        s.phase3 += 1;
        s.cornerInset -= 0.1f;
        s.cornerRise -= 0.043f;
        swingCorners(s.phase3);
    }
}

void drawStep5()
{
    glPushMatrix();

    // Centre triangles with the centre line and the horizontal crease.
    glPushMatrix();
    drawDiamondCentre(outlineLift);
    glPopMatrix();

    // Top triangle, hinged on the line y = 1; a positive angle brings its
    // tip toward the viewer.
    glPushMatrix();
    glTranslatef(0.0f, 1.0f, 0.0f);
    rotateBy(Step5Anim.topFlapAngle, 1.0f, 0.0f, 0.0f);
    drawFlap({0.0f, 4.0f, 0.0f}, {-4.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, outlineLift);
    glPopMatrix();

    drawDiamondSides(sideCornersOf(Step5Anim), outlineLift);

    glPopMatrix();
}
