#include "lesson/step3.h"

#include "lesson/controller.h"
#include "lesson/pieces.h"

Step3Record Step3Anim = {};

void startStep3()
{
    stepIndex = 3;
    Step3Anim = {};
}

void advanceStep3()
{
    Step3Record& s = Step3Anim;
    // Each phase's last tick is the next one's first: the tests run in order
    // within the same tick.
    if (s.phase1 <= 20) {
        s.phase1 += 1;
        s.rise += 0.25f;
    }
    if (s.phase1 == 21 && s.phase2 <= 45) {
        s.phase2 += 1;
        s.spinAngle += 1;
        // At 45 degrees the top layer is split off as the flap.
        if (s.phase2 == 45)
            s.flapVisible = 1.0f;
    }
    if (s.phase2 == 46 && s.phase3 <= 90) {
        s.phase3 += 1;
        s.flapAngle -= 1;
    }
    if (s.phase3 == 91 && s.phase4 <= 70) {
        s.phase4 += 1;
        s.spread += 0.1f;
        s.tipSlide += 0.2f;
    }
}

void drawStep3()
{
    glPushMatrix();

    // Lower layers: slid up first, then turned about the raised corner.
    glPushMatrix();
    glColor3f(1.0f, 1.0f, 1.0f);
    glTranslatef(0.0f, Step3Anim.rise, 0.0f);
    rotateBy(Step3Anim.spinAngle, 0.0f, 0.0f, 1.0f);
    drawTriangles({{0.0f, 0.0f, 0.0f}, {-10.0f, -10.0f, 0.0f}, {10.0f, -10.0f, 0.0f}});
    glPopMatrix();

    if (Step3Anim.flapVisible == 1.0f)
        drawSquashFlap(Step3Anim.flapAngle, Step3Anim.tipSlide, Step3Anim.spread);

    glPopMatrix();
}
