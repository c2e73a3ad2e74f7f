#include "lesson/step6.h"

#include "lesson/controller.h"
#include "lesson/flap.h"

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

void drawPetalCentre(float outlineLift)
{
    drawFill(GL_TRIANGLES, {{0.0f, 1.0f, 0.0f}, {0.0f, -9.2f, 0.0f}, {4.0f, 1.0f, 0.0f}});
    drawFill(GL_TRIANGLES, {{0.0f, 1.0f, 0.0f}, {0.0f, -9.2f, 0.0f}, {-4.0f, 1.0f, 0.0f}});
    drawSegments({{0.0f, 1.0f, outlineLift},
                  {0.0f, -9.2f, outlineLift},
                  {4.0f, 1.0f, outlineLift},
                  {-4.0f, 1.0f, outlineLift}});
}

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
    const PaperPoint bottom = {0.0f, -9.2f, 0.0f};
    const PaperPoint creaseRight = {4.0f, 1.0f, 0.0f};
    const PaperPoint creaseLeft = {-4.0f, 1.0f, 0.0f};
    const PaperPoint tip = {0.0f, -9.2f + pose.tipRise, pose.tipLift};
    const float cornerY = -2.1f + pose.cornerRise;
    const PaperPoint cornerRight = {7.1f - pose.cornerInset, cornerY, pose.cornerLift};
    const PaperPoint cornerLeft = {-7.1f + pose.cornerInset, cornerY, pose.cornerLift};

    // The centre triangles going up with the tip; the left one's outline
    // lies on its fill.
    glPushMatrix();
    drawFlap(centre, tip, creaseRight, outlineLift);
    drawFlap(centre, tip, creaseLeft, 0.0f);
    glPopMatrix();

    // Each side folds in along the line from the bottom corner: its lower
    // triangle keeps that corner, its upper one follows the tip.
    glPushMatrix();
    drawFlap(creaseRight, bottom, cornerRight, outlineLift);
    glPopMatrix();
    glPushMatrix();
    drawFlap(creaseLeft, cornerLeft, bottom, outlineLift);
    glPopMatrix();
    glPushMatrix();
    drawFlap(creaseRight, tip, cornerRight, outlineLift);
    glPopMatrix();
    glPushMatrix();
    drawFlap(creaseLeft, cornerLeft, tip, outlineLift);
    glPopMatrix();
}

void drawStep6()
{
    glPushMatrix();

    glPushMatrix();
    drawPetalCentre(0.03f);
    // The square diamond behind the layer, showing where the side corners
    // have left it.
    drawFill(GL_TRIANGLES, {{0.0f, 5.0f, 0.0f},
                            {-7.1f, -2.1f, 0.0f},
                            {0.0f, -9.2f, 0.0f},
                            {0.0f, 5.0f, 0.0f},
                            {0.0f, -9.2f, 0.0f},
                            {7.1f, -2.1f, 0.0f}});
    glPopMatrix();

    drawPetalTop(std::nullopt);
    drawPetalPieces(petalPoseOf(Step6Anim), 0.03f);

    glPopMatrix();
}
