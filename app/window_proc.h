// The window procedure and the state it keeps: the key table and whether the
// window is shown (not minimized).
#pragma once

#include "platform/win32.h"

extern bool keyDown[256];
extern bool active;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
