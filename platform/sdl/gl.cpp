// Pixel formats, GL contexts and the buffer swap, with SDL2.
//
// A swap presents at most one frame per display refresh. Where the driver
// can wait for the vertical blank, it does; where it cannot (Xvfb has no
// swap control), the swap keeps to a schedule of refresh slots itself,
// asleep: one frame in each slot, at its end, or as soon as its slot has
// begun when the frame was drawn after a key or button (so F1, which the
// loop looks at after the swap, is not held for a whole refresh).
// vblank_mode=0 in the environment, Mesa's way of asking for no sync,
// turns both off.
#include "platform/sdl/sdl_backend.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The one pixel format offered: RGBA as the descriptor asks for it.
const int onlyFormat = 1;

struct Pacing {
    bool on;
    long long periodNs;
    long long deadlineNs; // the end of the next frame's slot; 0 for none yet
    bool input;           // a key or button came since the last frame was presented
};
Pacing pacing = {false, 0, 0, false};
bool watchingInput = false;

// Called by SDL as it queues each event, in the poll before a frame.
int SDLCALL noteInput(void*, SDL_Event* event)
{
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        pacing.input = true;
        break;
    default:
        break;
    }
    return 0;
}

long long monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void sleepUntil(long long deadlineNs)
{
    timespec until;
    until.tv_sec = static_cast<time_t>(deadlineNs / 1000000000LL);
    until.tv_nsec = static_cast<long>(deadlineNs % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

bool syncWanted()
{
    const char* mode = std::getenv("vblank_mode");
    return mode == nullptr || std::strcmp(mode, "0") != 0;
}

// For the context just made current on this window.
void startPacing(SDL_Window* native)
{
    pacing.deadlineNs = 0;
    pacing.on = false;
    if (!syncWanted()) {
        SDL_GL_SetSwapInterval(0);
        return;
    }
    if (SDL_GL_SetSwapInterval(1) == 0)
        return;
    SDL_DisplayMode mode;
    int refresh = 0;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(native), &mode) == 0)
        refresh = mode.refresh_rate;
    if (refresh <= 0)
        refresh = 60;
    pacing.on = true;
    pacing.periodNs = 1000000000LL / refresh;
    if (!watchingInput) {
        SDL_AddEventWatch(noteInput, nullptr);
        watchingInput = true;
    }
}

void waitForRefresh()
{
    long long now = monotonicNs();
    long long slotStart = pacing.deadlineNs - pacing.periodNs;
    // A frame later than a whole period starts a new schedule rather than
    // letting a burst of frames catch up.
    if (pacing.deadlineNs == 0 || now > pacing.deadlineNs + pacing.periodNs)
        pacing.deadlineNs = now;
    else if (pacing.input && now < slotStart)
        sleepUntil(slotStart);
    else if (!pacing.input && now < pacing.deadlineNs)
        sleepUntil(pacing.deadlineNs);
    pacing.deadlineNs += pacing.periodNs;
    pacing.input = false;
}

void setAttributes(const PIXELFORMATDESCRIPTOR& descriptor)
{
    SDL_GL_ResetAttributes();
    bool deep = descriptor.cColorBits > 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, descriptor.cAlphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, descriptor.cDepthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, descriptor.cStencilBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, descriptor.cAccumRedBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, descriptor.cAccumGreenBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, descriptor.cAccumBlueBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, descriptor.cAccumAlphaBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (descriptor.dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0);
    // The program draws with OpenGL 1.1 immediate mode. No profile is
    // asked for: a legacy context is a compatibility one anyway, and under
    // GLX only a context without a profile is made for the window's own
    // visual (with a profile SDL takes GLX's first config, the deepest).
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
}

} // namespace

int platformChoosePixelFormat(HWND, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (descriptor->iPixelType != PFD_TYPE_RGBA) {
        platformError("no pixel format: colour-index pixels are not offered, only RGBA");
        return 0;
    }
    if (!(descriptor->dwFlags & PFD_SUPPORT_OPENGL)) {
        platformError("no pixel format: the descriptor does not ask for OpenGL (flags 0x%lx)",
                      static_cast<unsigned long>(descriptor->dwFlags));
        return 0;
    }
    return onlyFormat;
}

bool platformSetPixelFormat(HWND window, int format, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (format != onlyFormat || descriptor == nullptr) {
        platformError("cannot set pixel format %d: the only one offered is %d", format, onlyFormat);
        return false;
    }
    setAttributes(*descriptor);
    return createNativeWindow(window, descriptor);
}

void* platformCreateContext(HWND window)
{
    SDL_Window* native = nativeWindow(window);
    if (native == nullptr)
        return nullptr;
    // SDL makes a new context current; wglCreateContext does not.
    SDL_Window* currentWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext currentContext = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(native);
    if (context == nullptr)
        platformError("cannot create the OpenGL context: %s", SDL_GetError());
    SDL_GL_MakeCurrent(currentWindow, currentContext);
    return context;
}

bool platformMakeCurrent(HWND window, void* context)
{
    if (window == nullptr) {
        pacing.on = false;
        if (!videoStarted() || SDL_GL_MakeCurrent(nullptr, nullptr) == 0)
            return true;
        platformError("cannot release the OpenGL context: %s", SDL_GetError());
        return false;
    }
    SDL_Window* native = nativeWindow(window);
    if (native == nullptr || SDL_GL_MakeCurrent(native, static_cast<SDL_GLContext>(context)) != 0) {
        platformError("cannot make the OpenGL context current: %s",
                      native == nullptr ? "the window has no pixel format" : SDL_GetError());
        return false;
    }
    startPacing(native);
    return true;
}

void platformDeleteContext(void* context)
{
    if (context != nullptr)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

bool platformSwapBuffers(HWND window)
{
    SDL_Window* native = nativeWindow(window);
    if (native == nullptr)
        return false;
    if (pacing.on)
        waitForRefresh();
    SDL_GL_SwapWindow(native);
    return true;
}
