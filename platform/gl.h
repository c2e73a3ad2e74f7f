// OpenGL 1.1 and GLU, as the program uses them on every platform: the
// system's own, or where there is only OpenGL ES (the web), our subset of
// them over ES (AMBREL_GL11).
#pragma once

#include "platform/win32.h"

#ifdef AMBREL_GL11
#include "platform/gl11/gl11.h"
#else
#include <GL/gl.h>
#include <GL/glu.h>
#endif
