// The window procedure and the state it keeps: the key table, what the
// keys did since the last frame, the drag of the left mouse button and
// whether the window is shown (not minimized).
#pragma once

#include "platform/win32.h"
#include "state/program_state.h"

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// After each frame: a key tapped between two frames, which that frame saw
// held, is let go, and the presses since the last frame are forgotten.
void settleKeys();

// Every key up and no press waiting, as at the start of the program.
void forgetKeys();
