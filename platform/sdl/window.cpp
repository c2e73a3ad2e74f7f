// Native windows, display modes and the pointer, with SDL2.
//
// CreateWindowExA comes before SetPixelFormat, but SDL must know the GL
// attributes before it makes a window. So CreateWindowExA makes only the
// record; the native window is made when the pixel format is set (or at
// ShowWindow for a window that never gets one).
#include "platform/sdl/sdl_backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Video { notTried, started, failed };
Video video = Video::notTried;

bool displayModeChanged = false;
SDL_DisplayMode displayMode;

bool isPopup(HWND window)
{
    return (window->style & WS_CAPTION) != WS_CAPTION;
}

void enterDisplayMode(HWND window)
{
    SDL_Window* native = nativeWindow(window);
    if (native == nullptr || !isPopup(window))
        return;
    SDL_SetWindowDisplayMode(native, &displayMode);
    SDL_SetWindowFullscreen(native, SDL_WINDOW_FULLSCREEN);
}

// Back to the desktop mode: fullscreen windows become plain popups again.
void leaveDisplayMode()
{
    displayModeChanged = false;
    for (int i = 0; HWND window = liveWindow(i); ++i) {
        SDL_Window* native = nativeWindow(window);
        if (native != nullptr && (SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN))
            SDL_SetWindowFullscreen(native, 0);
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

bool shownOnADisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    bool invisible = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    return !invisible || std::getenv("SDL_VIDEODRIVER") != nullptr;
}

} // namespace

bool startVideo()
{
    if (video == Video::notTried) {
        // Windows ends nothing by itself when the last window closes, and a
        // fullscreen window stays up when another program takes the focus.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        video = SDL_Init(SDL_INIT_VIDEO) == 0 ? Video::started : Video::failed;
        // With no display SDL falls back on drivers that show nothing; a
        // window nobody can see or close is no window, unless asked for.
        if (video == Video::started && !shownOnADisplay()) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            video = Video::failed;
        }
    }
    return video == Video::started;
}

bool videoStarted()
{
    return video == Video::started;
}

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

bool changedDisplayMode(SDL_DisplayMode* mode)
{
    if (displayModeChanged)
        *mode = displayMode;
    return displayModeChanged;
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
    // The visual hint holds for every window SDL makes: only for this one.
    unsigned long visual = pixelFormat != nullptr ? x11VisualFor(*pixelFormat) : 0;
    if (visual != 0) {
        char id[24];
        std::snprintf(id, sizeof id, "0x%lx", visual);
        SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
    }
    // The position is the outer corner: a window manager puts its frame
    // there (north-west gravity), and without one the client area is there.
    SDL_Window* native =
        SDL_CreateWindow(window->title, window->x, window->y, window->clientWidth, window->clientHeight, flags);
    if (visual != 0)
        SDL_ResetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
    if (native == nullptr)
        return false;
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
    return startVideo();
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
    case SW_RESTORE:
        SDL_RestoreWindow(native);
        break;
    default:
        SDL_ShowWindow(native);
        break;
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
    if (!offersMode(0, *mode, &found))
        return DISP_CHANGE_BADMODE;
    displayMode = found;
    displayModeChanged = true;
    for (int i = 0; HWND window = liveWindow(i); ++i)
        enterDisplayMode(window);
    return DISP_CHANGE_SUCCESSFUL;
}
