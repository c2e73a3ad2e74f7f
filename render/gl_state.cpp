#include "render/gl_state.h"

#include "platform/gl.h"
#include "render/text.h"

bool initRendering()
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glShadeModel(GL_SMOOTH);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL); // of two primitives at one depth, the later shows
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Without its glyphs the program cannot show its help lines and
    // prompt: the window's creation fails with its box.
    return buildFont();
}

void resizeScene(int width, int height)
{
    if (height == 0)
        height = 1;

    glViewport(0, 0, width, height);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane is a single-precision constant widened to double.
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height), static_cast<double>(0.1f), 100.0);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
