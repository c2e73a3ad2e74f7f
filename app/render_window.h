// The render window: window class, display mode, window, pixel format and
// OpenGL rendering context, built and torn down as one.
#pragma once

#include "platform/win32.h"
#include "state/program_state.h"

extern PIXELFORMATDESCRIPTOR pixelFormatDescriptor;

bool createRenderWindow(const char* title, int width, int height, int bits, bool fullscreenMode);
void destroyRenderWindow();
