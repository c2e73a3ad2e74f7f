#include "lesson/step4.h"

#include "lesson/controller.h"
#include "lesson/pieces.h"

Step4Record Step4Anim = {};

void startStep4()
{
    stepIndex = 4;
    Step4Anim = {};
}

void advanceStep4()
{
    Step4Record& s = Step4Anim;
    // Each phase's last tick is the next one's first: the tests run in order
    // within the same tick.
    if (s.phase1 <= 180) {
        s.phase1 += 1;
        s.turnAngle += 1;
    }
    if (s.phase1 == 181 && s.phase2 <= 90) {
        s.phase2 += 1;
        s.flapAngle += 1;
    }
    if (s.phase2 == 91 && s.phase3 <= 70) {
        s.phase3 += 1;
        s.spread += 0.1f;
        s.tipSlide += 0.2f;
    }
}

void drawStep4()
{
    glPushMatrix();
    // The whole model turns over; the flap turns on its hinge inside that.
    rotateBy(Step4Anim.turnAngle, 0.0f, 1.0f, 0.0f);

    // The square made in step 3, plain and without outline.
    glPushMatrix();
    drawSquareDiamond();
    glPopMatrix();

    drawSquashFlap(Step4Anim.flapAngle, Step4Anim.tipSlide, Step4Anim.spread);
    glPopMatrix();
}
