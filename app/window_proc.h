// The window procedure and the state it keeps: the key table and whether the
// window is shown (not minimized).
#pragma once

#include "platform/win32.h"
#include "state/program_state.h"

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
