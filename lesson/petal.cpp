#include "lesson/petal.h"

void drawPetalTop(std::optional<float> outlineLift)
{
    const PaperPoint apex = {0.0f, 4.0f, 0.0f};
    const PaperPoint left = {-4.0f, 0.0f, 0.0f};
    const PaperPoint right = {4.0f, 0.0f, 0.0f};
    glPushMatrix();
    glTranslatef(0.0f, 1.0f, 0.0f);
    if (outlineLift)
        drawFlap(apex, left, right, *outlineLift);
    else
        drawFill(GL_TRIANGLES, {apex, left, right});
    glPopMatrix();
}

void drawPetalPieces(const PetalPose& pose, float outlineLift)
{
    const PaperPoint centre = {0.0f, 1.0f, 0.0f};
    const PaperPoint creaseRight = {4.0f, 1.0f, 0.0f};
    const PaperPoint creaseLeft = {-4.0f, 1.0f, 0.0f};

    // The centre triangles going up with the tip; the left one's outline
    // lies on its fill.
    glPushMatrix();
    drawFlap(centre, pose.tip, creaseRight, outlineLift);
    drawFlap(centre, pose.tip, creaseLeft, 0.0f);
    glPopMatrix();

    // Each side folds in along the line from the bottom corner: its lower
    // triangle keeps that corner, its upper one follows the tip.
    drawDiamondSides(pose.corners, outlineLift);
    glPushMatrix();
    drawFlap(creaseRight, pose.tip, pose.corners.right, outlineLift);
    glPopMatrix();
    glPushMatrix();
    drawFlap(creaseLeft, pose.corners.left, pose.tip, outlineLift);
    glPopMatrix();
}
