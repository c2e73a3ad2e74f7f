// The render window: window class, display mode, window, pixel format and
// OpenGL rendering context, built and torn down as one.
#pragma once

#include "platform/win32.h"

extern HINSTANCE moduleHandle;
extern HWND windowHandle;
extern HDC deviceContext;
extern HGLRC renderingContext;
extern PIXELFORMATDESCRIPTOR pixelFormatDescriptor;
extern bool fullscreen;

bool createRenderWindow(const char* title, int width, int height, int bits, bool fullscreenMode);
void destroyRenderWindow();
