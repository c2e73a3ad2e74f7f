/*
 * Colours each fill of the paper by its GL materials, so that its lit front and back faces show
 * either the chosen colour or white. beginPaperLook sets the light model, restarts the count of
 * fills and installs colourBlock as the hook. Each fill then takes the next letter of the step's
 * string in paperSides, and endPaperLook removes the hook and leaves lighting off.
 */
#include "render/paper_look.h"

#include "lesson/controller.h"
#include "lesson/flap.h"
#include "lesson/paper_sides.h"
#include "lesson/step_table.h"
#include "platform/gl.h"

#include <cstring>

namespace {

GLfloat coloured[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
int fillsDrawn = 0;

void setMaterials(const GLfloat* front, const GLfloat* back)
{
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, front);
    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
}

void colourBlock(bool fill)
{
    if (!fill) {
        glDisable(GL_LIGHTING);
        return;
    }
    const char* sides = stepIndex >= 0 && stepIndex <= foldStepCount ? paperSides[stepIndex] : "";
    // Past the end of the step's string, and for a step outside the table, both faces are
    // coloured: with a string of two letters, the third fill reads 'c'.
    const char side = fillsDrawn < static_cast<int>(std::strlen(sides)) ? sides[fillsDrawn] : 'c';
    ++fillsDrawn;
    switch (side) {
    case 'f': setMaterials(coloured, white); break;
    case 'b': setMaterials(white, coloured); break;
    case 'w': setMaterials(white, white); break;
    default: setMaterials(coloured, coloured); break;
    }
    glEnable(GL_LIGHTING);
}

} // namespace

bool paperLookDrawn()
{
    return true;
}

void beginPaperLook(PaperRgb colour)
{
    const GLfloat full[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, full);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    coloured[0] = colour.r / 255.0f;
    coloured[1] = colour.g / 255.0f;
    coloured[2] = colour.b / 255.0f;
    fillsDrawn = 0;
    paperBlockHook = colourBlock;
}

void paperLookFlatSheet()
{
    // The sheet's corners run anticlockwise as the viewer sees them at the
    // start: its front is the white side, up.
    setMaterials(white, coloured);
    glEnable(GL_LIGHTING);
}

void endPaperLook()
{
    paperBlockHook = nullptr;
    glDisable(GL_LIGHTING);
}
