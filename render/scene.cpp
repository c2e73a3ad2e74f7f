/*
 * Draws the help text, the prompt and the paper in one shared model-view frame. placeCamera resets
 * that frame, the text is placed in it unturned, and drawModel rotates it last, so the text stays
 * still while the paper turns. stepIndex picks both the prompt and the paper.
 */
#include "render/scene.h"

#include "lesson/controller.h"
#include "lesson/pace.h"
#include "lesson/step_table.h"
#include "platform/gl.h"
#include "render/text.h"

namespace {

// Indexed by the current step, so each names the next step's key: step 3 shows "Press 4", and step
// 9 wraps to 0.
const char* const stepPrompts[10] = {
    "Press 1 to next step", "Press 2 to next step", "Press 3 to next step", "Press 4 to next step",
    "Press 5 to next step", "Press 6 to next step", "Press 7 to next step", "Press 8 to next step",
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
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    placeCamera();

    drawHelpLines();
    drawPaceLine();

    if (stepIndex >= 0 && stepIndex <= 9) {
        // The raster position takes the current colour, so colour comes first.
        glColor3f(1.0f, 0.0f, 0.0f);
        glRasterPos2f(-12.5f, -14.0f);
        printText("%s", stepPrompts[stepIndex]);
    }

    drawModel();
    return true;
}

void drawModel()
{
    // The turn is not popped: it stays in the matrix until placeCamera loads the identity again.
    glRotatef(static_cast<float>(viewYaw), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(viewPitch), 1.0f, 0.0f, 0.0f);

    // Step 0 has no fold, and an index outside the table draws nothing.
    if (stepIndex == 0)
        drawFlatSheet();
    else if (stepIndex >= 1 && stepIndex <= foldStepCount)
        foldSteps[stepIndex].draw();
}
