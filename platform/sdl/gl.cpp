// Pixel formats, GL contexts and the buffer swap, with SDL2.
//
// The swap keeps the lesson's ticks, one a frame, at most 60 a second on any
// display (platform/frame_schedule.h). Where the driver can wait for the
// vertical blank, it does, and the swap keeps slots of 1/60 s on top of it
// only on a display faster than 60 Hz; where it cannot (Xvfb has no swap
// control), the swap keeps slots of the refresh itself, never shorter than
// 1/60 s, asleep: one frame in each slot, at its end, or as soon as its slot
// has begun when the frame was drawn after a key or button (so F1, which the
// loop looks at after the swap, is not held for a whole slot).
// vblank_mode=0 in the environment, Mesa's way of asking for no sync, turns
// both off.
#include "platform/frame_schedule.h"
#include "platform/sdl/sdl_backend.h"

#include <cerrno>
#include <ctime>

namespace {

// The one pixel format offered: RGBA as the descriptor asks for it.
const int onlyFormat = 1;

FrameSchedule schedule = {0, 0};
bool inputSinceFrame = false; // a key or button came since the last frame was presented
bool watchingInput = false;
int fakedRefreshHz = 0;
int fakedSwapWait = -1;

// Called by SDL as it queues each event, in the poll before a frame.
int SDLCALL noteInput(void*, SDL_Event* event)
{
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        inputSinceFrame = true;
        break;
    default:
        break;
    }
    return 0;
}

int64_t monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepUntil(int64_t deadlineNs)
{
    timespec until;
    until.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
    until.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

int refreshRateOf(SDL_Window* native)
{
    if (fakedRefreshHz > 0)
        return fakedRefreshHz;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(native), &mode) == 0)
        return mode.refresh_rate;
    return 0;
}

// For the context just made current on this window.
void startPacing(SDL_Window* native)
{
    schedule = {0, 0};
    if (!framePacingWanted()) {
        SDL_GL_SetSwapInterval(0);
        return;
    }
    bool swapWaits = SDL_GL_SetSwapInterval(1) == 0;
    if (fakedSwapWait >= 0)
        swapWaits = fakedSwapWait == 1;
    schedule.periodNs = framePeriodFor(refreshRateOf(native), swapWaits);
    if (schedule.periodNs > 0 && !watchingInput) {
        SDL_AddEventWatch(noteInput, nullptr);
        watchingInput = true;
    }
}

void waitForSlot()
{
    const int64_t presentNs = scheduleFrame(schedule, monotonicNs(), inputSinceFrame);
    if (presentNs > monotonicNs())
        sleepUntil(presentNs);
    inputSinceFrame = false;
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
        schedule = {0, 0};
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
    if (schedule.periodNs > 0)
        waitForSlot();
    SDL_GL_SwapWindow(native);
    return true;
}

void fakeDisplayTiming(int hz, int swapWaits)
{
    fakedRefreshHz = hz;
    fakedSwapWait = swapWaits;
}

int64_t framePacingPeriodNs()
{
    return schedule.periodNs;
}
