// The program's shared state: the globals that the window procedure, the
// render window and the frame loop keep, and that the layers below read.
// Declared here, below app/, render/ and lesson/, so that any of them can
// see the state without reaching up into the shell; each global has its
// one definition in program_state.cpp.
#pragma once

#include "platform/win32.h"

// Keyboard and window state, kept by the window procedure.
extern bool keyDown[256];   // by virtual-key code, true from key-down to key-up
extern bool active;         // false while the window is minimized

// The render window and its GL context, null while absent.
extern HINSTANCE moduleHandle;
extern HWND windowHandle;
extern HDC deviceContext;
extern HGLRC renderingContext;
extern bool fullscreen;     // the screen mode of the current (or next) window
