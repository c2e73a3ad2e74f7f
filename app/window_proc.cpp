#include "app/window_proc.h"

#include "render/gl_state.h"

#include <cstring>

namespace {

void pressKey(WPARAM key)
{
    if (keyPresses[key] < 255)
        ++keyPresses[key];
    if (keyHeld[key]) {
        // The keyboard's auto-repeat: down again, as each key-down makes
        // it (the frame loop lets F1 go at each switch).
        if (keyWaiting[key] == 0) {
            if (!keyDown[key] && keyTaps[key] == keyTapNone)
                keyTaps[key] = keyTapPressed;
            keyDown[key] = true;
        }
        return;
    }
    keyHeld[key] = true;
    // The next frame shows an earlier press of this key (tapped since the
    // last frame), or sees it up after the last frame saw it held: this
    // press waits for a later frame, so that a latch sees it.
    if (keyWaiting[key] > 0 || keyTaps[key] == keyTapReleased || keyTaps[key] == keyTapEnded) {
        if (keyWaiting[key] < 255)
            ++keyWaiting[key];
        return;
    }
    if (!keyDown[key])
        keyTaps[key] = keyTapPressed;
    keyDown[key] = true;
}

// A key that went down since the last frame and comes up before the next
// one stays down for that frame, so that a tap is seen; settleKeys lets it
// go after the frame.
void releaseKey(WPARAM key)
{
    keyHeld[key] = false;
    if (keyWaiting[key] > 0)
        return; // the last waiting press is a tap
    if (keyTaps[key] == keyTapPressed) {
        keyTaps[key] = keyTapReleased;
    } else if (keyTaps[key] != keyTapReleased && keyDown[key]) {
        keyDown[key] = false;
        keyTaps[key] = keyTapEnded;
    }
}

// The key state as the window lost the keyboard focus, given back if the
// focus comes to a window of the program again before the next frame (the
// window that F1 makes in place of the one it destroys).
struct KeyState {
    bool down[256];
    uint8_t taps[256];
    bool held[256];
    uint8_t waiting[256];
};
KeyState keysAtFocusLoss;
bool focusLostSinceFrame = false;

void saveKeys(KeyState& state)
{
    std::memcpy(state.down, keyDown, sizeof state.down);
    std::memcpy(state.taps, keyTaps, sizeof state.taps);
    std::memcpy(state.held, keyHeld, sizeof state.held);
    std::memcpy(state.waiting, keyWaiting, sizeof state.waiting);
}

void restoreKeys(const KeyState& state)
{
    std::memcpy(keyDown, state.down, sizeof keyDown);
    std::memcpy(keyTaps, state.taps, sizeof keyTaps);
    std::memcpy(keyHeld, state.held, sizeof keyHeld);
    std::memcpy(keyWaiting, state.waiting, sizeof keyWaiting);
}

// The key-ups of keys held while the focus goes come to another window:
// every key that is down comes up here, as its key-up would bring it.
void releaseEveryKey()
{
    saveKeys(keysAtFocusLoss);
    focusLostSinceFrame = true;
    for (WPARAM key = 0; key < 256; ++key) {
        if (keyHeld[key] || keyDown[key])
            releaseKey(key);
    }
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

    case WM_SYSKEYUP:
        // A key pressed before Alt comes up as a system key: it is let go
        // here too. The system key-downs (Alt with a key, F10) stay out of
        // the table, and DefWindowProcA acts on both as ever (Alt's own
        // release opens the window menu).
        if (wParam < sizeof keyDown)
            releaseKey(wParam);
        break;

    case WM_KILLFOCUS: releaseEveryKey(); break;

    case WM_SETFOCUS:
        if (focusLostSinceFrame)
            restoreKeys(keysAtFocusLoss);
        focusLostSinceFrame = false;
        break;

    case WM_SIZE: resizeScene(LOWORD(lParam), HIWORD(lParam)); return 0;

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
    focusLostSinceFrame = false;
    for (int key = 0; key < 256; ++key) {
        keyPresses[key] = 0;
        switch (keyTaps[key]) {
        case keyTapReleased:
            // Seen held for its tap: the next frame sees it up.
            keyDown[key] = false;
            keyTaps[key] = keyTapEnded;
            break;
        case keyTapEnded:
            // Seen up: the next press waiting is shown, held for one frame
            // if it has come up again (or another waits behind it).
            keyTaps[key] = keyTapNone;
            if (keyWaiting[key] > 0) {
                --keyWaiting[key];
                keyDown[key] = true;
                keyTaps[key] = keyWaiting[key] > 0 || !keyHeld[key] ? keyTapReleased : keyTapPressed;
            }
            break;
        default: keyTaps[key] = keyTapNone; break;
        }
    }
}

void forgetKeys()
{
    std::memset(keyDown, 0, sizeof keyDown);
    std::memset(keyPresses, 0, sizeof keyPresses);
    std::memset(keyTaps, 0, sizeof keyTaps);
    std::memset(keyHeld, 0, sizeof keyHeld);
    std::memset(keyWaiting, 0, sizeof keyWaiting);
    focusLostSinceFrame = false;
}
