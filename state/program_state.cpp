#include "state/program_state.h"

bool keyDown[256] = {};
bool active = true;

HINSTANCE moduleHandle = nullptr;
HWND windowHandle = nullptr;
HDC deviceContext = nullptr;
HGLRC renderingContext = nullptr;
bool fullscreen = true;
