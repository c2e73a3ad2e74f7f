#include "app/window_proc.h"

#include "render/gl_state.h"

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        // The high word is non-zero while minimized; a window that is only
        // inactive behind another one keeps being drawn.
        active = HIWORD(wParam) == 0;
        return 0;

    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)
            return 0;
        break;

    case WM_CLOSE:
        // The frame loop ends on the quit message and tears the window down.
        PostQuitMessage(0);
        return 0;

    case WM_KEYDOWN:
        if (wParam < sizeof keyDown)
            keyDown[wParam] = true;
        return 0;

    case WM_KEYUP:
        if (wParam < sizeof keyDown)
            keyDown[wParam] = false;
        return 0;

    case WM_SIZE:
        resizeScene(LOWORD(lParam), HIWORD(lParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
