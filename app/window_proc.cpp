#include "app/window_proc.h"

#include "render/gl_state.h"

namespace {

void pressKey(WPARAM key)
{
    if (keyTaps[key] == keyTapNone && !keyDown[key])
        keyTaps[key] = keyTapPressed;
    else if (keyTaps[key] == keyTapReleased)
        keyTaps[key] = keyTapPressed; // down again before the frame: held now
    keyDown[key] = true;
    if (keyPresses[key] < 255)
        ++keyPresses[key];
}

// A key that went down since the last frame and comes up before the next
// one stays down for that frame, so that a tap is seen; settleKeys lets it
// go after the frame.
void releaseKey(WPARAM key)
{
    if (keyTaps[key] == keyTapPressed)
        keyTaps[key] = keyTapReleased;
    else
        keyDown[key] = false;
}

// The pointer's move since the last message of the drag is added to what
// the controller has still to turn.
void dragTo(LPARAM lParam)
{
    const int32_t x = GET_X_LPARAM(lParam);
    const int32_t y = GET_Y_LPARAM(lParam);
    dragMoveX += x - dragX;
    dragMoveY += y - dragY;
    dragX = x;
    dragY = y;
}

} // namespace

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
            pressKey(wParam);
        return 0;

    case WM_KEYUP:
        if (wParam < sizeof keyDown)
            releaseKey(wParam);
        return 0;

    case WM_SIZE:
        resizeScene(LOWORD(lParam), HIWORD(lParam));
        return 0;

    case WM_LBUTTONDOWN:
        // Captured, a drag that leaves the window still ends here. The odd
        // pixel an earlier drag left is dropped, so that a click with a
        // pixel of jitter turns nothing; whole degrees of a drag that no
        // frame has seen yet are kept.
        dragMoveX -= dragMoveX % 2;
        dragMoveY -= dragMoveY % 2;
        dragging = true;
        dragX = GET_X_LPARAM(lParam);
        dragY = GET_Y_LPARAM(lParam);
        SetCapture(window);
        return 0;

    case WM_MOUSEMOVE:
        if (dragging && (wParam & MK_LBUTTON))
            dragTo(lParam);
        return 0;

    case WM_LBUTTONUP:
        if (dragging) {
            dragTo(lParam);
            dragging = false;
            ReleaseCapture();
        }
        return 0;

    case WM_CAPTURECHANGED:
        // Another window took the pointer: the drag ends where it was.
        dragging = false;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void settleKeys()
{
    for (int key = 0; key < 256; ++key) {
        if (keyTaps[key] == keyTapReleased)
            keyDown[key] = false;
        keyTaps[key] = keyTapNone;
        keyPresses[key] = 0;
    }
}
