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

#include <GL/gl.h>

#include <cerrno>
#include <cstring>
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
    case SDL_MOUSEBUTTONUP: inputSinceFrame = true; break;
    default: break;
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

// F1 replaces the window and its context, and a new context has none of
// the driver's work for the program's drawing done: llvmpipe generates its
// shaders and its triangle set-up again (the first frame after F1 took
// 20 ms, the next 2). So the context the program deletes is kept, one at
// most, and handed out again for the next window of the same pixel format
// (so of the same visual), in the state of a new context: that state is
// saved at the bottom of its attribute stacks when it is made, and
// restored, with its matrices reset and its display lists deleted, when it
// is handed out again.
struct KeptContext {
    SDL_GLContext context;
    PIXELFORMATDESCRIPTOR format;
    unsigned long visual; // its windows' X visual; 0 where SDL chose
};
KeptContext kept = {nullptr, {}, 0};

// Every context made, with the pixel format of its window.
std::vector<KeptContext> made;

void saveNewState()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
}

// The context, current on a window of `width` x `height`, back in the
// state it was made in.
void restoreNewState(int width, int height)
{
    // The program's own pushes first, then the matrices (the matrix mode
    // is attribute state, restored below).
    GLint depth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    for (; depth > 1; --depth)
        glPopAttrib();
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    for (; depth > 1; --depth)
        glPopClientAttrib();
    const struct {
        GLenum mode, depth;
    } stacks[] = {{GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH},
                  {GL_PROJECTION, GL_PROJECTION_STACK_DEPTH},
                  {GL_TEXTURE, GL_TEXTURE_STACK_DEPTH}};
    for (const auto& stack : stacks) {
        glMatrixMode(stack.mode);
        glGetIntegerv(stack.depth, &depth);
        for (; depth > 1; --depth)
            glPopMatrix();
        glLoadIdentity();
    }
    glPopClientAttrib();
    glPopAttrib();
    // A new context's viewport and scissor box are its first window's.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    saveNewState();
    // Every display list: a name asked for now lies past all in use.
    const GLuint past = glGenLists(1);
    if (past != 0)
        glDeleteLists(1, static_cast<GLsizei>(past));
    glRenderMode(GL_RENDER);
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Whether the kept context can be handed out for this window: one of the
// same visual, or, where SDL chose the visual, of the same pixel format.
bool keptSuits(HWND window)
{
    if (kept.context == nullptr)
        return false;
    const unsigned long visual = x11VisualFor(window->pixelFormatDescriptor);
    if (visual != 0 || kept.visual != 0)
        return visual == kept.visual;
    return std::memcmp(&kept.format, &window->pixelFormatDescriptor, sizeof kept.format) == 0;
}

// What the program's first frame has the driver make: depth-tested,
// smooth-shaded triangles, quads and lines of per-vertex colours, and a
// bitmap at the raster position.
void drawWarmUp()
{
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glColor3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glEnd();
    glBegin(GL_QUADS);
    glVertex3f(-1.0f, -1.0f, 0.5f);
    glVertex3f(1.0f, -1.0f, 0.5f);
    glVertex3f(1.0f, 1.0f, 0.5f);
    glVertex3f(-1.0f, 1.0f, 0.5f);
    glEnd();
    glBegin(GL_LINES);
    glVertex3f(-1.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glEnd();
    static const GLubyte bitmap[8] = {0xff, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xff};
    glRasterPos2f(0.0f, 0.0f);
    glBitmap(8, 8, 0.0f, 0.0f, 8.0f, 0.0f, bitmap);
    glFinish();
}

void forgetMade(SDL_GLContext context)
{
    std::erase_if(made, [context](const KeptContext& entry) { return entry.context == context; });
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
    SDL_GLContext context = nullptr;
    if (keptSuits(window) && SDL_GL_MakeCurrent(native, kept.context) == 0) {
        context = kept.context;
        kept.context = nullptr;
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(native, &width, &height);
        restoreNewState(width, height);
    } else {
        context = SDL_GL_CreateContext(native);
        if (context == nullptr) {
            platformError("cannot create the OpenGL context: %s", SDL_GetError());
        } else {
            saveNewState();
            made.push_back({context, window->pixelFormatDescriptor, x11VisualFor(window->pixelFormatDescriptor)});
        }
    }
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
    if (context == nullptr)
        return;
    SDL_GLContext native = static_cast<SDL_GLContext>(context);
    // The one current is not kept: wglDeleteContext releases it first.
    for (const KeptContext& entry : made) {
        if (entry.context == native && SDL_GL_GetCurrentContext() != native) {
            if (kept.context != nullptr) {
                forgetMade(kept.context);
                SDL_GL_DeleteContext(kept.context);
            }
            kept = entry;
            return;
        }
    }
    forgetMade(native);
    SDL_GL_DeleteContext(native);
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

void prepareContextAhead()
{
    if (kept.context != nullptr || !videoStarted())
        return;
    // The format of a double-buffered RGBA window with a depth buffer, as
    // OpenGL programs ask for one; of another visual, the context is not
    // used, and the program's window gets a new one.
    PIXELFORMATDESCRIPTOR usual = {};
    usual.nSize = sizeof usual;
    usual.nVersion = 1;
    usual.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    usual.iPixelType = PFD_TYPE_RGBA;
    usual.cColorBits = 24;
    usual.cDepthBits = 16;
    usual.iLayerType = PFD_MAIN_PLANE;
    const unsigned long visual = x11VisualFor(usual);
    if (visual == 0)
        return;
    setAttributes(usual);
    SDL_Window* window = createWindowOfVisual(visual, "", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (window == nullptr)
        return;
    if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
        saveNewState();
        drawWarmUp();
        SDL_GL_MakeCurrent(window, nullptr);
        kept = {context, usual, visual};
        made.push_back(kept);
    }
    SDL_DestroyWindow(window);
}
