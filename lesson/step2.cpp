#include "lesson/step2.h"

#include "lesson/controller.h"
#include "lesson/flap.h"

Step2Record Step2Anim = {};

void startStep2()
{
    stepIndex = 2;
    Step2Anim = {};
}

void advanceStep2()
{
    // One phase of 181 ticks: the flap ends 1 degree past flat.
    if (Step2Anim.phase1 <= 180) {
        Step2Anim.phase1 += 1;
        Step2Anim.flapAngle += 1;
    }
}

void drawStep2()
{
    glPushMatrix();
    // One white for both fills: neither sets a colour of its own.
    glColor3f(1.0f, 1.0f, 1.0f);
    glRotatef(-45.0f, 0.0f, 0.0f, 1.0f);
    drawTriangles({{0.0f, 0.0f, 0.0f}, {0.0f, -14.2f, 0.0f}, {14.2f, 0.0f, 0.0f}});

    // The fold line is this frame's Y axis, from the centre through the
    // bottom-left corner.
    rotateBy(Step2Anim.flapAngle, 0.0f, 1.0f, 0.0f);
    drawTriangles({{0.0f, 0.0f, 0.0f}, {-14.2f, 0.0f, 0.0f}, {0.0f, -14.2f, 0.0f}});
    // The fold edge sits 0.03 in front of the flap; the other two edges lie on it.
    drawSegments({{0.0f, 0.0f, 0.03f}, {0.0f, -14.2f, 0.03f},
                  {0.0f, -14.2f, 0.0f}, {-14.2f, 0.0f, 0.0f},
                  {-14.2f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}});
    glPopMatrix();
}
