// The X visual of an OpenGL window, chosen from the pixel format.
//
// Left to itself, SDL's X11 driver asks glXChooseVisual, which prefers the
// largest depth buffer of at least the size asked for: a 16-bit request
// gets 32 bits under Mesa. The depth resolution decides which of two
// nearly coplanar surfaces wins (an outline just in front of its paper),
// so the window must have the depth buffer the descriptor names. We look
// through the screen's visuals ourselves and hand SDL the best one. The
// context then follows the window's visual as long as it is a legacy one,
// asked for without a profile (setAttributes in gl.cpp).
//
// The visuals are read on SDL's own connection, after SDL has loaded GL:
// GLX sets its driver up for each connection it is used on, and on a
// connection of our own that would be done twice (about 10 ms more at
// start-up with llvmpipe). That loading (SDL's video, GLX, Mesa's driver)
// is once a run; a message box shown first does it before the box appears
// (loadOpenGLAhead), so that the window after its answer does not wait.
#include "platform/sdl/sdl_backend.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xutil.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// How far a visual is from the descriptor, the most important first;
// compared as a whole, the smaller wins.
using Cost = std::array<int, 7>;

int glxValue(Display* display, XVisualInfo* visual, int attribute)
{
    int value = 0;
    // Attributes the server does not know count as 0 (none of that buffer).
    return glXGetConfig(display, visual, attribute, &value) == 0 ? value : 0;
}

// False for a visual that lacks something the descriptor asks for.
bool visualCost(Display* display, XVisualInfo* visual, const PIXELFORMATDESCRIPTOR& descriptor, Cost* cost)
{
    auto value = [&](int attribute) { return glxValue(display, visual, attribute); };
    bool doubleBuffer = (descriptor.dwFlags & PFD_DOUBLEBUFFER) != 0;
    if (!value(GLX_USE_GL) || !value(GLX_RGBA) || value(GLX_LEVEL) != 0 ||
        (value(GLX_DOUBLEBUFFER) != 0) != doubleBuffer)
        return false;
    int depth = value(GLX_DEPTH_SIZE) - descriptor.cDepthBits;
    int stencil = value(GLX_STENCIL_SIZE) - descriptor.cStencilBits;
    int accum = value(GLX_ACCUM_RED_SIZE) - descriptor.cAccumRedBits;
    int alpha = value(GLX_ALPHA_SIZE) - descriptor.cAlphaBits;
    if (depth < 0 || stencil < 0 || accum < 0 || alpha < 0)
        return false;
    // cColorBits counts red, green and blue; a 24-bit screen has no 5-6-5.
    int colour = value(GLX_RED_SIZE) + value(GLX_GREEN_SIZE) + value(GLX_BLUE_SIZE);
    *cost = {depth,
             value(GLX_SAMPLE_BUFFERS), // nobody asked for multisampling
             stencil,
             accum,
             alpha,
             std::abs(colour - descriptor.cColorBits),
             visual->c_class == TrueColor ? 0 : 1}; // DirectColor needs colour ramps
    return true;
}

unsigned long chooseVisual(Display* display, const PIXELFORMATDESCRIPTOR& descriptor)
{
    XVisualInfo pattern = {};
    pattern.screen = DefaultScreen(display);
    int count = 0;
    XVisualInfo* visuals = XGetVisualInfo(display, VisualScreenMask, &pattern, &count);
    unsigned long best = 0;
    Cost bestCost = {};
    for (int i = 0; i < count; ++i) {
        Cost cost;
        if (visualCost(display, &visuals[i], descriptor, &cost) && (best == 0 || cost < bestCost)) {
            best = visuals[i].visualid;
            bestCost = cost;
        }
    }
    if (visuals != nullptr)
        XFree(visuals);
    return best;
}

// The last choice: each switch between fullscreen and a window makes a new
// window with the same descriptor.
PIXELFORMATDESCRIPTOR chosenFor = {};
unsigned long chosen = 0;
bool choiceMade = false;

// SDL_GL_LoadLibrary is tried once a run; after a failure SDL tries again
// itself when it makes the window, and says why.
enum class GL { notTried, loaded, failed };
GL gl = GL::notTried;

// The first X error while SDL loads GL. SDL makes a context there to read
// GLX's extensions without a handler of its own; when no GL driver can be
// loaded GLX refuses it with BadValue, which Xlib's default handler would
// turn into the end of the process, with no box and no reason given.
int loadErrorCode = 0;

int noteLoadError(Display*, XErrorEvent* error)
{
    if (loadErrorCode == 0)
        loadErrorCode = error->error_code;
    return 0;
}

// Mesa's software renderer, llvmpipe, hands each frame to one rasterizer
// thread per processor unless LP_NUM_THREADS says otherwise. For a frame
// as small as ours the hand-over costs more than it saves: paced at 60
// frames a second the program used 0.34 cores with Mesa's default (15
// threads here), 0.25 with 8, 0.21 with 4, 0.16 with 2, 0.15 with 1 and
// 0.14 with none, drawing on the calling thread (tools/frame_rate.cpp,
// printed by scripts/bench.sh). So llvmpipe starts without threads, unless
// the user chose a number; a hardware driver reads no such variable.
// Read when the driver makes its screen, the first context, just below.
void chooseSoftwareRendererThreads()
{
    setenv("LP_NUM_THREADS", "0", 0);
}

bool loadGL(Display* display)
{
    chooseSoftwareRendererThreads();
    XSync(display, False);
    loadErrorCode = 0;
    XErrorHandler previous = XSetErrorHandler(noteLoadError);
    bool loaded = SDL_GL_LoadLibrary(nullptr) == 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    if (loadErrorCode != 0) {
        char text[128];
        XGetErrorText(display, loadErrorCode, text, sizeof text);
        platformError("GLX refused a first OpenGL context (%s): no usable GL driver?", text);
    }
    return loaded;
}

bool glUsable(Display* display)
{
    if (gl == GL::notTried)
        gl = loadGL(display) ? GL::loaded : GL::failed;
    return gl == GL::loaded;
}

} // namespace

void loadOpenGLAhead()
{
    if (gl != GL::notTried || !startVideo())
        return;
    Display* display = sdlX11Display();
    if (display != nullptr)
        glUsable(display);
}

SDL_Window* createWindowOfVisual(unsigned long visual, const char* title, int x, int y, int width, int height,
                                 Uint32 flags)
{
    if (visual == 0)
        return SDL_CreateWindow(title, x, y, width, height, flags);
    char id[24];
    std::snprintf(id, sizeof id, "0x%lx", visual);
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
    SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags);
    SDL_ResetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
    return window;
}

unsigned long x11VisualFor(const PIXELFORMATDESCRIPTOR& descriptor)
{
    Display* display = sdlX11Display();
    if (display == nullptr)
        return 0;
    // Loaded once for the run, so that GL and GLX stay up on SDL's
    // connection while F1 replaces the only GL window. A failure here is
    // SDL_CreateWindow's to report.
    if (!glUsable(display))
        return 0;
    if (!choiceMade || std::memcmp(&chosenFor, &descriptor, sizeof descriptor) != 0) {
        chosen = chooseVisual(display, descriptor);
        chosenFor = descriptor;
        choiceMade = true;
        if (chosen == 0)
            platformError("no X visual has the %d-bit depth buffer asked for; SDL chooses one", descriptor.cDepthBits);
    }
    return chosen;
}
