// SDL events as window messages: keys with Windows virtual-key codes and
// key data, the left mouse button and the pointer's moves, the close box,
// minimizing, restoring, resizing, the keyboard focus leaving the window,
// and the quit request that SDL makes of SIGINT and SIGTERM.
#include "platform/sdl/sdl_backend.h"

#include <cstring>

namespace {

// Virtual-key codes that platform/win32.h has no name for.
const BYTE vkSnapshot = 0x2C;
const BYTE vkLeftWindows = 0x5B;
const BYTE vkRightWindows = 0x5C;
const BYTE vkApps = 0x5D;
const BYTE vkOem102 = 0xE2;

// A key as Windows reports it: virtual-key code and set-1 scan code, with
// 0xE000 marking the extended keys.
struct KeyCode {
    BYTE virtualKey;
    WORD scanCode;
};

struct KeyEntry {
    SDL_Scancode scancode;
    KeyCode code;
};

const WORD extended = 0xE000;

// Set-1 scan codes of the letters A to Z.
const BYTE letterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                  0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Keypad 1 to 9 and 0, in SDL's order.
const BYTE keypadScanCodes[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52};

const KeyEntry otherKeys[] = {
    {SDL_SCANCODE_RETURN, {VK_RETURN, 0x1C}},
    {SDL_SCANCODE_ESCAPE, {VK_ESCAPE, 0x01}},
    {SDL_SCANCODE_BACKSPACE, {VK_BACK, 0x0E}},
    {SDL_SCANCODE_TAB, {VK_TAB, 0x0F}},
    {SDL_SCANCODE_SPACE, {VK_SPACE, 0x39}},
    {SDL_SCANCODE_MINUS, {VK_OEM_MINUS, 0x0C}},
    {SDL_SCANCODE_EQUALS, {VK_OEM_PLUS, 0x0D}},
    {SDL_SCANCODE_LEFTBRACKET, {VK_OEM_4, 0x1A}},
    {SDL_SCANCODE_RIGHTBRACKET, {VK_OEM_6, 0x1B}},
    {SDL_SCANCODE_BACKSLASH, {VK_OEM_5, 0x2B}},
    {SDL_SCANCODE_NONUSHASH, {VK_OEM_5, 0x2B}},
    {SDL_SCANCODE_SEMICOLON, {VK_OEM_1, 0x27}},
    {SDL_SCANCODE_APOSTROPHE, {VK_OEM_7, 0x28}},
    {SDL_SCANCODE_GRAVE, {VK_OEM_3, 0x29}},
    {SDL_SCANCODE_COMMA, {VK_OEM_COMMA, 0x33}},
    {SDL_SCANCODE_PERIOD, {VK_OEM_PERIOD, 0x34}},
    {SDL_SCANCODE_SLASH, {VK_OEM_2, 0x35}},
    {SDL_SCANCODE_CAPSLOCK, {VK_CAPITAL, 0x3A}},
    {SDL_SCANCODE_F11, {VK_F1 + 10, 0x57}},
    {SDL_SCANCODE_F12, {VK_F12, 0x58}},
    {SDL_SCANCODE_PRINTSCREEN, {vkSnapshot, extended | 0x37}},
    {SDL_SCANCODE_SCROLLLOCK, {VK_SCROLL, 0x46}},
    {SDL_SCANCODE_PAUSE, {VK_PAUSE, 0x45}},
    {SDL_SCANCODE_INSERT, {VK_INSERT, extended | 0x52}},
    {SDL_SCANCODE_HOME, {VK_HOME, extended | 0x47}},
    {SDL_SCANCODE_PAGEUP, {VK_PRIOR, extended | 0x49}},
    {SDL_SCANCODE_DELETE, {VK_DELETE, extended | 0x53}},
    {SDL_SCANCODE_END, {VK_END, extended | 0x4F}},
    {SDL_SCANCODE_PAGEDOWN, {VK_NEXT, extended | 0x51}},
    {SDL_SCANCODE_RIGHT, {VK_RIGHT, extended | 0x4D}},
    {SDL_SCANCODE_LEFT, {VK_LEFT, extended | 0x4B}},
    {SDL_SCANCODE_DOWN, {VK_DOWN, extended | 0x50}},
    {SDL_SCANCODE_UP, {VK_UP, extended | 0x48}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {VK_NUMLOCK, extended | 0x45}},
    {SDL_SCANCODE_KP_DIVIDE, {VK_DIVIDE, extended | 0x35}},
    {SDL_SCANCODE_KP_MULTIPLY, {VK_MULTIPLY, 0x37}},
    {SDL_SCANCODE_KP_MINUS, {VK_SUBTRACT, 0x4A}},
    {SDL_SCANCODE_KP_PLUS, {VK_ADD, 0x4E}},
    {SDL_SCANCODE_KP_ENTER, {VK_RETURN, extended | 0x1C}},
    {SDL_SCANCODE_KP_PERIOD, {VK_DECIMAL, 0x53}},
    {SDL_SCANCODE_NONUSBACKSLASH, {vkOem102, 0x56}},
    {SDL_SCANCODE_APPLICATION, {vkApps, extended | 0x5D}},
    {SDL_SCANCODE_LCTRL, {VK_CONTROL, 0x1D}},
    {SDL_SCANCODE_LSHIFT, {VK_SHIFT, 0x2A}},
    {SDL_SCANCODE_LALT, {VK_MENU, 0x38}},
    {SDL_SCANCODE_LGUI, {vkLeftWindows, extended | 0x5B}},
    {SDL_SCANCODE_RCTRL, {VK_CONTROL, extended | 0x1D}},
    {SDL_SCANCODE_RSHIFT, {VK_SHIFT, 0x36}},
    {SDL_SCANCODE_RALT, {VK_MENU, extended | 0x38}},
    {SDL_SCANCODE_RGUI, {vkRightWindows, extended | 0x5C}},
};

// Letters follow the keyboard layout, as Windows' letter keys do; every
// other key is known by its place (the digit row gives 0 to 9 on any layout).
KeyCode keyCodeOf(const SDL_Keysym& key)
{
    SDL_Scancode s = key.scancode;
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
        BYTE scan = letterScanCodes[s - SDL_SCANCODE_A];
        if (key.sym >= SDLK_a && key.sym <= SDLK_z)
            return {static_cast<BYTE>('A' + (key.sym - SDLK_a)), scan};
        return {static_cast<BYTE>('A' + (s - SDL_SCANCODE_A)), scan};
    }
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) {
        int digit = (s - SDL_SCANCODE_1 + 1) % 10;
        return {static_cast<BYTE>('0' + digit), static_cast<WORD>(0x02 + (s - SDL_SCANCODE_1))};
    }
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10)
        return {static_cast<BYTE>(VK_F1 + (s - SDL_SCANCODE_F1)), static_cast<WORD>(0x3B + (s - SDL_SCANCODE_F1))};
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_0) {
        int digit = (s - SDL_SCANCODE_KP_1 + 1) % 10;
        return {static_cast<BYTE>(VK_NUMPAD0 + digit), keypadScanCodes[s - SDL_SCANCODE_KP_1]};
    }
    for (const KeyEntry& entry : otherKeys) {
        if (entry.scancode == s)
            return entry.code;
    }
    return {0, 0};
}

// SDL lets go of every held key when the window loses the keyboard focus,
// just before it reports the loss. Windows sends no key-ups then, but
// WM_KILLFOCUS, which the focus loss becomes: these releases are dropped.
// Such a release is followed in the queue by nothing but further releases
// and then the focus loss.
bool isFocusLossRelease()
{
    static SDL_Event ahead[64];
    int count = SDL_PeepEvents(ahead, 64, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < count; ++i) {
        if (ahead[i].type == SDL_KEYUP)
            continue;
        return ahead[i].type == SDL_WINDOWEVENT && ahead[i].window.event == SDL_WINDOWEVENT_FOCUS_LOST;
    }
    return false;
}

// SIGINT or SIGTERM while no window exists closes the next one.
bool quitPending = false;

void closeAllWindows()
{
    HWND window = liveWindow(0);
    if (window == nullptr) {
        quitPending = true;
        return;
    }
    quitPending = false;
    // Newest first, so that a window destroyed on WM_CLOSE shifts none
    // still to come.
    int count = 0;
    while (liveWindow(count) != nullptr)
        ++count;
    for (int i = count - 1; i >= 0; --i) {
        if ((window = liveWindow(i)) != nullptr)
            sendWindowMessage(window, WM_CLOSE, 0, 0);
    }
}

void handleWindowEvent(const SDL_WindowEvent& event)
{
    HWND window = windowForNativeId(event.windowID);
    if (window == nullptr)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        // The close box: the system menu's Close, which becomes WM_CLOSE.
        sendWindowMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED: setWindowMinimized(window, true); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: setWindowMinimized(window, false); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Queued, as the key messages before it are: a key that went down
        // before the focus went is down when the window hears of the loss.
        postWindowMessage(window, WM_KILLFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (!window->minimized && (event.data1 != window->clientWidth || event.data2 != window->clientHeight))
            setWindowClientSize(window, event.data1, event.data2);
        break;
    default: break;
    }
}

// The window a key or mouse event is for. SDL gives a new window the
// keyboard focus only some 200 ms after it is shown; until then its key
// events name no window (id 0), and those already queued for a window that
// F1 replaced name one that is gone. Windows sends keys to the focus window,
// so they go there. A mouse event names no window when SDL holds the
// pointer to be outside every window, which it can still do after a drag
// that ended outside; its position is then the last one SDL knows, in the
// window's coordinates, and it goes to the same window.
HWND windowForEvent(Uint32 windowId)
{
    if (HWND window = windowForNativeId(windowId))
        return window;
    if (HWND window = keyboardFocusWindow())
        return window;
    HWND newest = nullptr;
    for (int i = 0; HWND window = liveWindow(i); ++i) {
        if (window->native != nullptr)
            newest = window;
    }
    return newest;
}

// One key event as WM_(SYS)KEYDOWN or WM_(SYS)KEYUP on the queue.
void postKeyMessage(HWND window, const SDL_KeyboardEvent& key)
{
    KeyCode code = keyCodeOf(key.keysym);
    if (code.virtualKey == 0)
        return;
    bool down = key.type == SDL_KEYDOWN;
    bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    bool control = (key.keysym.mod & KMOD_CTRL) != 0;
    // Keys with Alt (but not AltGr, Ctrl+Alt) and F10 are system keys; so
    // is Alt itself, also when it is let go.
    bool system = (alt && !control) || code.virtualKey == VK_F10 || (code.virtualKey == VK_MENU && !control);

    // Repeat count 1, scan code, extended flag, context code (Alt held),
    // previous key state, transition state.
    DWORD data = 1;
    data |= static_cast<DWORD>(code.scanCode & 0xFF) << 16;
    if (code.scanCode & extended)
        data |= 1u << 24;
    if (alt)
        data |= 1u << 29;
    if (!down || key.repeat)
        data |= 1u << 30;
    if (!down)
        data |= 1u << 31;

    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    postWindowMessage(window, message, code.virtualKey, static_cast<LPARAM>(data));
}

// The left button and the pointer's moves as WM_LBUTTONDOWN, WM_LBUTTONUP
// and WM_MOUSEMOVE, at client coordinates, with the buttons held in wParam
// (MK_LBUTTON); the other buttons are not looked at.
void postMouseMessage(const SDL_Event& event)
{
    if (event.type == SDL_MOUSEMOTION) {
        if (HWND window = windowForEvent(event.motion.windowID))
            postWindowMessage(window, WM_MOUSEMOVE, (event.motion.state & SDL_BUTTON_LMASK) ? MK_LBUTTON : 0,
                              MAKELPARAM(event.motion.x, event.motion.y));
        return;
    }
    if (event.button.button != SDL_BUTTON_LEFT)
        return;
    HWND window = windowForEvent(event.button.windowID);
    if (window == nullptr)
        return;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    postWindowMessage(window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0,
                      MAKELPARAM(event.button.x, event.button.y));
}

} // namespace

void platformCaptureMouse(bool on)
{
    // Under X a held button already keeps the pointer's events coming to the
    // window (the server's own grab while a button is down), and SDL's
    // capture would grab the pointer again: after a drag that ended outside
    // the window, SDL's grab and its release leave SDL holding the pointer
    // to be outside, and the next press inside comes at the last place it
    // knew. Other video drivers have SDL capture it.
    const char* driver = videoStarted() ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver != nullptr && std::strcmp(driver, "x11") != 0)
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void platformPollEvents()
{
    if (!videoStarted())
        return;
    if (quitPending && liveWindow(0) != nullptr)
        closeAllWindows();
    // Events are taken only while the message queue has room for what they
    // post: the rest wait in SDL's queue, in order, for the next poll. So a
    // backlog (a stalled program, a burst of keys) breaks no key-down/key-up
    // pair, and a quit request still comes after the keys before it.
    // Keys come in batches (forwardKeys): when SDL has nothing more, the
    // next batch, until the queue is full or no key waits.
    SDL_Event event;
    while (windowMessageRoom() > 0) {
        if (!SDL_PollEvent(&event)) {
            if (forwardKeys())
                continue;
            break;
        }
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.type == SDL_KEYUP && isFocusLossRelease())
                break;
            if (HWND window = windowForEvent(event.key.windowID))
                postKeyMessage(window, event.key);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: postMouseMessage(event); break;
        case SDL_WINDOWEVENT: handleWindowEvent(event.window); break;
        case SDL_QUIT: closeAllWindows(); break;
        default: break;
        }
    }
}
