// Native windows, display modes and the pointer, with SDL2.
//
// CreateWindowExA comes before SetPixelFormat, but SDL must know the GL
// attributes before it makes a window. So CreateWindowExA makes only the
// record; the native window is made when the pixel format is set (or at
// ShowWindow for a window that never gets one).
//
// Fullscreen is SDL's where the display mode has to change; in the mode the
// display already shows, we ask for it ourselves (fullscreenInShownMode).
#include "platform/sdl/sdl_backend.h"

#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool displayModeChanged = false;
SDL_DisplayMode displayMode;

// The name under which a native window is marked as fullscreen by our own
// hand rather than SDL's (SDL_SetWindowData).
const char ownFullscreenMark[] = "ambrel.fullscreen";

bool isPopup(HWND window)
{
    return (window->style & WS_CAPTION) != WS_CAPTION;
}

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// A window property that names one window, or None.
Window windowProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        if (type == XA_WINDOW && format == 32 && count == 1)
            named = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    return named;
}

// A window manager names its check window on the root window, and the
// check window names itself; one that has ended leaves the root's
// property behind, naming a window that is gone.
bool windowManagerRuns(Display* display)
{
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Window named = windowProperty(display, DefaultRootWindow(display), check);
    if (named == None)
        return false;
    XSync(display, False);
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreXError);
    Window self = windowProperty(display, named, check);
    XSync(display, False);
    XSetErrorHandler(previous);
    return self == named;
}

Window x11WindowOf(SDL_Window* native)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(native, &info) || info.subsystem != SDL_SYSWM_X11)
        return None;
    return info.info.x11.window;
}

// The window's _NET_WM_STATE_FULLSCREEN. Before the window is mapped, and
// where no window manager runs, the client sets the property itself; a
// window manager is asked by a message to the root window, and answers in
// its own time: nobody waits for it.
void setFullscreenState(Display* display, SDL_Window* native, bool fullscreen, bool managed)
{
    Window window = x11WindowOf(native);
    if (window == None)
        return;
    Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    Atom value = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    if (managed && (SDL_GetWindowFlags(native) & SDL_WINDOW_SHOWN)) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = fullscreen ? 1 : 0; // _NET_WM_STATE_ADD, _REMOVE
        event.xclient.data.l[1] = static_cast<long>(value);
        event.xclient.data.l[3] = 1; // from an application
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask,
                   &event);
    } else if (fullscreen) {
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value),
                        1);
    } else {
        XDeleteProperty(display, window, state);
    }
    XFlush(display);
}

// Fullscreen in the mode the display already shows: no mode to change, so
// the popup only has to cover the display. SDL would do the same, then wait
// up to 100 ms for the window manager to move the window, at every switch
// (the full 100 ms where none runs). We ask for the state and go on: where
// no window manager runs we place the window ourselves, and one that runs
// makes a window that asks for fullscreen before it is mapped fullscreen
// when it maps it.
bool fullscreenInShownMode(SDL_Window* native)
{
    Display* display = sdlX11Display();
    if (display == nullptr)
        return false;
    int index = SDL_GetWindowDisplayIndex(native);
    SDL_DisplayMode current;
    SDL_Rect bounds;
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &current) != 0 || SDL_GetDisplayBounds(index, &bounds) != 0 ||
        current.w != displayMode.w || current.h != displayMode.h)
        return false;
    bool managed = windowManagerRuns(display);
    if (!managed) {
        // SDL's setters wait for a change; ask only for one that happens.
        int x, y, width, height;
        SDL_GetWindowPosition(native, &x, &y);
        if (x != bounds.x || y != bounds.y)
            SDL_SetWindowPosition(native, bounds.x, bounds.y);
        SDL_GetWindowSize(native, &width, &height);
        if (width != bounds.w || height != bounds.h)
            SDL_SetWindowSize(native, bounds.w, bounds.h);
    }
    setFullscreenState(display, native, true, managed);
    SDL_SetWindowData(native, ownFullscreenMark, native);
    return true;
}

void enterDisplayMode(HWND window)
{
    SDL_Window* native = nativeWindow(window);
    if (native == nullptr || !isPopup(window) || fullscreenInShownMode(native))
        return;
    if (SDL_SetWindowDisplayMode(native, &displayMode) != 0 ||
        SDL_SetWindowFullscreen(native, SDL_WINDOW_FULLSCREEN) != 0)
        platformError("cannot show the window fullscreen at %d x %d: %s", displayMode.w, displayMode.h, SDL_GetError());
}

// Back to the desktop mode: fullscreen windows become plain popups again.
void leaveDisplayMode()
{
    displayModeChanged = false;
    for (int i = 0; HWND window = liveWindow(i); ++i) {
        SDL_Window* native = nativeWindow(window);
        if (native == nullptr)
            continue;
        if (SDL_GetWindowData(native, ownFullscreenMark) != nullptr) {
            SDL_SetWindowData(native, ownFullscreenMark, nullptr);
            if (Display* display = sdlX11Display())
                setFullscreenState(display, native, false, windowManagerRuns(display));
        } else if ((SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN) && SDL_SetWindowFullscreen(native, 0) != 0) {
            platformError("cannot leave fullscreen: %s", SDL_GetError());
        }
    }
}

bool offersMode(int display, const DEVMODEA& mode, SDL_DisplayMode* found)
{
    int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode candidate;
        if (SDL_GetDisplayMode(display, i, &candidate) != 0)
            continue;
        if ((mode.dmFields & DM_PELSWIDTH) && static_cast<DWORD>(candidate.w) != mode.dmPelsWidth)
            continue;
        if ((mode.dmFields & DM_PELSHEIGHT) && static_cast<DWORD>(candidate.h) != mode.dmPelsHeight)
            continue;
        if ((mode.dmFields & DM_DISPLAYFREQUENCY) && mode.dmDisplayFrequency > 1 &&
            static_cast<DWORD>(candidate.refresh_rate) != mode.dmDisplayFrequency)
            continue;
        *found = candidate;
        return true;
    }
    return false;
}

// Why a mode is not offered: the modes that are, or SDL's reason for none.
void reportMissingMode(int display, const DEVMODEA& mode)
{
    char offered[256] = "";
    size_t used = 0;
    int count = SDL_GetNumDisplayModes(display);
    if (count < 1) {
        platformError("no display mode of %lu x %lu: SDL lists none (%s)", static_cast<unsigned long>(mode.dmPelsWidth),
                      static_cast<unsigned long>(mode.dmPelsHeight), SDL_GetError());
        return;
    }
    for (int i = 0; i < count && used + 32 < sizeof offered; ++i) {
        SDL_DisplayMode candidate;
        if (SDL_GetDisplayMode(display, i, &candidate) == 0)
            used += static_cast<size_t>(std::snprintf(offered + used, sizeof offered - used, "%s%d x %d", i ? ", " : "",
                                                      candidate.w, candidate.h));
    }
    platformError("no display mode of %lu x %lu: the display offers %s", static_cast<unsigned long>(mode.dmPelsWidth),
                  static_cast<unsigned long>(mode.dmPelsHeight), offered);
}

} // namespace

SDL_Window* nativeWindow(HWND window)
{
    return window != nullptr ? static_cast<SDL_Window*>(window->native) : nullptr;
}

HWND windowForNativeId(Uint32 id)
{
    for (int i = 0; HWND window = liveWindow(i); ++i) {
        SDL_Window* native = nativeWindow(window);
        if (native != nullptr && SDL_GetWindowID(native) == id)
            return window;
    }
    return nullptr;
}

bool createNativeWindow(HWND window, const PIXELFORMATDESCRIPTOR* pixelFormat)
{
    if (!startVideo())
        return false;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (pixelFormat != nullptr)
        flags |= SDL_WINDOW_OPENGL;
    if (isPopup(window))
        flags |= SDL_WINDOW_BORDERLESS;
    else if (window->style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    const unsigned long visual = pixelFormat != nullptr ? x11VisualFor(*pixelFormat) : 0;
    // The position is the outer corner: a window manager puts its frame
    // there (north-west gravity), and without one the client area is there.
    SDL_Window* native = createWindowOfVisual(visual, window->title, window->x, window->y, window->clientWidth,
                                              window->clientHeight, flags);
    if (native == nullptr) {
        platformError("cannot create the %s window: %s", pixelFormat != nullptr ? "OpenGL" : "plain", SDL_GetError());
        return false;
    }
    routeKeysOf(native);
    if (window->native != nullptr)
        SDL_DestroyWindow(nativeWindow(window));
    window->native = native;
    if (displayModeChanged)
        enterDisplayMode(window);
    if (window->visible)
        SDL_ShowWindow(native);
    return true;
}

// --- Backend calls ------------------------------------------------------------

bool platformCreateWindow(HWND)
{
    // The native window waits for the pixel format; a window that cannot be
    // shown anywhere fails here, as CreateWindowExA does without a desktop.
    if (startVideo())
        return true;
    platformError("cannot start SDL's video: %s", videoFailure());
    return false;
}

void platformDestroyWindow(HWND window)
{
    SDL_Window* native = nativeWindow(window);
    if (native != nullptr)
        SDL_DestroyWindow(native);
    window->native = nullptr;
}

void platformShowWindow(HWND window, int command)
{
    if (window->native == nullptr && command != SW_HIDE && !createNativeWindow(window, nullptr))
        return;
    SDL_Window* native = nativeWindow(window);
    switch (command) {
    case SW_HIDE:
        if (native != nullptr)
            SDL_HideWindow(native);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        SDL_ShowWindow(native);
        SDL_MinimizeWindow(native);
        break;
    case SW_RESTORE: SDL_RestoreWindow(native); break;
    default: SDL_ShowWindow(native); break;
    }
}

void platformRaiseWindow(HWND window)
{
    if (SDL_Window* native = nativeWindow(window))
        SDL_RaiseWindow(native);
}

void platformFocusWindow(HWND window)
{
    // Without a window manager nobody else gives the window the keyboard.
    SDL_Window* native = nativeWindow(window);
    if (native != nullptr && (SDL_GetWindowFlags(native) & SDL_WINDOW_SHOWN))
        SDL_SetWindowInputFocus(native);
}

void platformShowCursor(bool visible)
{
    if (startVideo())
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

LONG platformChangeDisplay(const DEVMODEA* mode, DWORD)
{
    if (mode == nullptr) {
        leaveDisplayMode();
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (!startVideo())
        return DISP_CHANGE_FAILED;
    // X servers do not change their colour depth: only the size (and a
    // refresh rate, when one is asked for) has to be offered.
    SDL_DisplayMode found;
    if (!offersMode(0, *mode, &found)) {
        reportMissingMode(0, *mode);
        return DISP_CHANGE_BADMODE;
    }
    displayMode = found;
    displayModeChanged = true;
    for (int i = 0; HWND window = liveWindow(i); ++i)
        enterDisplayMode(window);
    return DISP_CHANGE_SUCCESSFUL;
}
