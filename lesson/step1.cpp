#include "lesson/step1.h"

#include "lesson/controller.h"
#include "lesson/flap.h"

Step1Record Step1Anim = {};

void startStep1()
{
    stepIndex = 1;
    Step1Anim = {};
}

void advanceStep1()
{
    // One phase of 181 ticks: the flap ends 1 degree past flat.
    if (Step1Anim.phase1 <= 180) {
        Step1Anim.phase1 += 1;
        Step1Anim.flapAngle -= 1;
    }
}

void drawStep1()
{
    glPushMatrix();
    // The white set here also serves the fixed half, which sets no colour.
    glColor3f(1.0f, 1.0f, 1.0f);
    glRotatef(45.0f, 0.0f, 0.0f, 1.0f);
    // Fixed half, a little behind the plane so the flap lands on top of it.
    drawTriangles({{0.0f, 14.2f, -0.2f}, {-14.2f, 0.0f, -0.2f}, {0.0f, -14.2f, -0.2f}});

    // The fold line is this frame's Y axis, the diagonal through the
    // bottom-right and top-left corners.
    rotateBy(Step1Anim.flapAngle, 0.0f, 1.0f, 0.0f);
    drawOutline({{0.0f, 14.2f, 0.0f}, {14.2f, 0.0f, 0.0f}, {0.0f, -14.2f, 0.0f}});
    drawFill(GL_TRIANGLES, {{0.0f, 14.2f, 0.0f}, {0.0f, -14.2f, 0.0f}, {14.2f, 0.0f, 0.0f}});
    glPopMatrix();
}
