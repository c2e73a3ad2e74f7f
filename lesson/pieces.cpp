/*
 * Draws the shared paper shapes from fixed corner coordinates, with the moving corners, angles and
 * outline lifts passed in by the caller. Nothing is kept between calls. Corner order matters
 * throughout: it decides which face of a triangle is its front, which the steps' sides letters
 * rely on.
 */
#include "lesson/pieces.h"

void drawSquashFlap(int32_t flapAngle, float tipSlide, float spread)
{
    const PaperPoint hingeTop = {0.0f, 5.0f, 0.0f};
    // Equal slides in x and y take the tip down a diagonal. Step 3's squash runs 71 ticks of 0.2
    // and 0.1, so tipSlide ends near 14.2 and the tip meets hingeBottom, while spread ends near
    // 7.1 and leaves the midpoints at x = 0, 7.1 to either side.
    const PaperPoint tip = {14.2f - tipSlide, 5.0f - tipSlide, 0.0f};
    const PaperPoint rightMid = {7.1f - spread, -2.1f, -spread};
    const PaperPoint leftMid = {7.1f - spread, -2.1f, spread};
    const PaperPoint hingeBottom = {0.0f, -9.2f, 0.0f};

    glPushMatrix();
    rotateBy(flapAngle, 0.0f, 1.0f, 0.0f);
    // Each half in a matrix block of its own, upper halves first.
    const PaperPoint halves[4][3] = {
        {hingeTop, tip, rightMid},
        {hingeTop, tip, leftMid},
        {hingeTop, rightMid, hingeBottom},
        {hingeTop, leftMid, hingeBottom},
    };
    for (const auto& half : halves) {
        glPushMatrix();
        drawFlap(half[0], half[1], half[2], 0.0f);
        glPopMatrix();
    }
    glPopMatrix();
}

void drawSquareDiamond()
{
    const PaperPoint top = {0.0f, 5.0f, 0.0f};
    const PaperPoint bottom = {0.0f, -9.2f, 0.0f};
    drawFill(GL_TRIANGLES, {top, {-7.1f, -2.1f, 0.0f}, bottom, top, bottom, {7.1f, -2.1f, 0.0f}});
}

void drawDiamondCentre(float outlineLift)
{
    drawFill(GL_TRIANGLES, {{0.0f, 1.0f, 0.0f}, {0.0f, -9.2f, 0.0f}, {4.0f, 1.0f, 0.0f}});
    // Same corner order as the right triangle but mirrored, so seen from +z this one runs
    // clockwise and the right one anticlockwise.
    drawFill(GL_TRIANGLES, {{0.0f, 1.0f, 0.0f}, {0.0f, -9.2f, 0.0f}, {-4.0f, 1.0f, 0.0f}});
    drawSegments(
        {{0.0f, 1.0f, outlineLift}, {0.0f, -9.2f, outlineLift}, {4.0f, 1.0f, outlineLift}, {-4.0f, 1.0f, outlineLift}});
}

void drawDiamondSides(const SideCorners& corners, float outlineLift)
{
    const PaperPoint bottom = {0.0f, -9.2f, 0.0f};
    glPushMatrix();
    drawFlap({4.0f, 1.0f, 0.0f}, bottom, corners.right, outlineLift);
    glPopMatrix();
    glPushMatrix();
    // The last two corners are swapped against the right side, which keeps both triangles turning
    // the same way.
    drawFlap({-4.0f, 1.0f, 0.0f}, corners.left, bottom, outlineLift);
    glPopMatrix();
}

void drawUpperFlap(float rightLift, float leftLift)
{
    const PaperPoint tip = {0.0f, 10.2f, 0.0f};
    const PaperPoint centre = {0.0f, 0.0f, 0.0f};
    drawFlap(tip, centre, {4.0f, 0.0f, 0.0f}, rightLift);
    drawFlap(tip, {-4.0f, 0.0f, 0.0f}, centre, leftLift);
}

void drawLowerBody(int frontSide, float frontZ, float backZ)
{
    const PaperPoint centre = {0.0f, 0.0f, 0.0f};
    // Each triangle keeps its corner order whichever side is in front.
    const auto right = [&](float z, float outlineLift) {
        drawFlap(centre, {3.2f, -2.0f, z}, {4.0f, 0.0f, 0.0f}, outlineLift);
    };
    const auto left = [&](float z, float outlineLift) {
        drawFlap(centre, {-4.0f, 0.0f, 0.0f}, {-3.2f, -2.0f, z}, outlineLift);
    };
    // Only the sign counts, and 0 takes the left branch.
    if (frontSide > 0) {
        right(frontZ, 0.03f);
        left(backZ, -0.03f);
    } else {
        left(frontZ, 0.03f);
        right(backZ, -0.03f);
    }
}
