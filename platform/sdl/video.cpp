// SDL's video and its connection to the X server, started once a run.
//
// Windows, message boxes and the choice of an OpenGL visual all need the
// video started first, and the X-level work (visuals, the fullscreen state)
// needs SDL's own X connection: both live here, below everything else in
// the backend, so that the files above call down to it and never sideways.
#include "platform/sdl/sdl_backend.h"

#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Video { notTried, started, failed };
Video video = Video::notTried;

// Why video could not start, for each window that therefore cannot be made.
char failure[512] = "";

// SDL's X connection: asked for once.
Display* x11Connection = nullptr;
bool x11Asked = false;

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
        if (video == Video::failed)
            std::snprintf(failure, sizeof failure, "%s", SDL_GetError());
        // With no display SDL falls back on drivers that show nothing; a
        // window nobody can see or close is no window, unless asked for.
        if (video == Video::started && !shownOnADisplay()) {
            std::snprintf(failure, sizeof failure, "no display (SDL found only its \"%s\" video driver)",
                          SDL_GetCurrentVideoDriver());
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

const char* videoFailure()
{
    return failure;
}

_XDisplay* sdlX11Display()
{
    // SDL shows its connection only through a window: a hidden one, made
    // for the purpose. Visual ids and windows belong to the server, so they
    // mean the same on SDL's connection as on any other.
    if (!x11Asked && videoStarted()) {
        x11Asked = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        SDL_Window* probe = driver != nullptr && std::strcmp(driver, "x11") == 0
                                ? SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN)
                                : nullptr;
        if (probe != nullptr) {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_X11)
                x11Connection = info.info.x11.display;
            SDL_DestroyWindow(probe);
        }
    }
    return x11Connection;
}
