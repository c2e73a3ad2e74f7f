#include "render/scene.h"

#include "lesson/controller.h"
#include "lesson/guided_view.h"
#include "lesson/learner_options.h"
#include "lesson/pace.h"
#include "lesson/step_table.h"
#include "platform/gl.h"
#include "render/caption_band.h"
#include "render/paper_look.h"
#include "render/text.h"

namespace {

const char* const stepPrompts[10] = {
    "Press 1 to next step", "Press 2 to next step",           "Press 3 to next step", "Press 4 to next step",
    "Press 5 to next step", "Press 6 to next step",           "Press 7 to next step", "Press 8 to next step",
    "Press 9 to next step", "Press 0 to go to the beginning",
};

void drawHelpLines()
{
    glColor3f(0.0f, 0.0f, 1.0f);
    glRasterPos2f(-25.0f, 22.0f);
    printText("Use Arrow Keys to Rotate image.");
    glRasterPos2f(-25.0f, 20.0f);
    printText("' R '--- Reset the view");
    glRasterPos2f(-25.0f, 18.0f);
    printText("'Esc'--- Quit.");
    glRasterPos2f(-25.0f, 16.0f);
    printText(" 'F1'--- Switch screen mode.");
}

// Only while the lesson is paused or slowed: one line below the help lines,
// in their colour, that says so.
void drawPaceLine()
{
    const char* text = paceText();
    if (text == nullptr)
        return;
    // Sets no colour: the blue from drawHelpLines must still be current here.
    glRasterPos2f(-25.0f, 14.0f);
    printText("%s", text);
}

void drawFlatSheet()
{
    glPushMatrix();
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(10.0f, 10.0f, 0.0f);
    glVertex3f(-10.0f, 10.0f, 0.0f);
    glVertex3f(-10.0f, -10.0f, 0.0f);
    glVertex3f(10.0f, -10.0f, 0.0f);
    glEnd();
    glPopMatrix();
}

} // namespace

void placeCamera()
{
    glLoadIdentity();
    glTranslatef(0.0f, -5.0f, -50.0f);
}

bool drawScene()
{
    // The band's text is drawn and kept before the frame, when it changes.
    if (captionsShown)
        prepareCaptionBand();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    placeCamera();

    drawHelpLines();
    drawPaceLine();

    drawPrompt();

    drawModel();

    if (captionsShown)
        drawCaptionBand();
    return true;
}

void drawPrompt()
{
    if (stepIndex >= 0 && stepIndex <= 9) {
        // The raster position takes the current colour, so colour comes first.
        glColor3f(1.0f, 0.0f, 0.0f);
        glRasterPos2f(-12.5f, -14.0f);
        printText("%s", stepPrompts[stepIndex]);
    }
}

void drawModel()
{
    // The guided view brings the model closer by moving it towards the
    // eye (zoom times as large at the camera's distance of 50), and its
    // turn adds exactly 0 while it shows nothing.
    if (guidedZoom != 1.0f)
        glTranslatef(0.0f, 0.0f, 50.0f - 50.0f / guidedZoom);
    glRotatef(static_cast<float>(viewYaw) + guidedYaw, 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(viewPitch) + guidedPitch, 1.0f, 0.0f, 0.0f);

    const bool twoColoured = paperTwoColoured && paperLookDrawn();
    if (twoColoured)
        beginPaperLook(paperColour);
    if (stepIndex == 0) {
        if (twoColoured)
            paperLookFlatSheet();
        drawFlatSheet();
    } else if (stepIndex >= 1 && stepIndex <= foldStepCount) {
        foldSteps[stepIndex].draw();
    }
    if (twoColoured)
        endPaperLook();
}
