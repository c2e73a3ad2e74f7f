// OpenGL 1.1 and GLU, as the program uses them on every platform.
#pragma once

#include "platform/win32.h"

#include <GL/gl.h>
#include <GL/glu.h>
