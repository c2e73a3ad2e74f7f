// Pixel formats and GL contexts of the headless backend: one off-screen GL
// context (offscreen_gl.h) per wglCreateContext, drawing into a framebuffer
// of the client size of the window it is current with.
#include "platform/headless/offscreen.h"

#include "platform/headless/offscreen_gl.h"

#include <vector>

#ifdef AMBREL_GL11
// Each context also has the state of the OpenGL 1.1 subset drawing over it.
#include <GLES3/gl3.h>
#define AMBREL_GL11_IMPLEMENTATION
#include "platform/gl11/gl11.h"
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif

namespace {

struct BackendContext {
    OffscreenContext* gl;
    HWND window; // the window it was last made current with
#ifdef AMBREL_GL11
    Gl11Context* gl11;
#endif
};

// The subset's state follows its ES context; false when the subset cannot
// draw with it (its shaders do not build, said once).
bool makeGl11Current(BackendContext* context)
{
#ifdef AMBREL_GL11
    if (context == nullptr)
        return gl11MakeCurrent(nullptr, 0, 0);
    return gl11MakeCurrent(context->gl11, offscreenWidth(*context->gl), offscreenHeight(*context->gl));
#else
    (void)context;
    return true;
#endif
}

// What the subset queued is drawn before its framebuffer is read,
// resized or left for another context.
void flushGl11()
{
#ifdef AMBREL_GL11
    gl11Flush();
#endif
}

void deleteGl11State(BackendContext* context)
{
#ifdef AMBREL_GL11
    // Its ES objects go with the ES context.
    gl11DeleteContext(context->gl11, false);
#else
    (void)context;
#endif
}

std::vector<BackendContext*> contexts;
BackendContext* current = nullptr;

bool isLiveContext(const BackendContext* context)
{
    for (const BackendContext* c : contexts) {
        if (c == context)
            return true;
    }
    return false;
}

// The back buffer's contents after a swap, or before the first frame.
void clearToUndrawn()
{
    const GLfloat undrawn[4] = {headlessUndrawnColour[0] / 255.0f, headlessUndrawnColour[1] / 255.0f,
                                headlessUndrawnColour[2] / 255.0f, headlessUndrawnColour[3] / 255.0f};
    glClearBufferfv(GL_COLOR, 0, undrawn);
}

// The framebuffer of the current context at the window's client size; a
// new or resized one starts undrawn.
void fitToWindow(BackendContext& context, HWND window)
{
    flushGl11();
    bool resized = false;
    sizeOffscreenFramebuffer(*context.gl, window->clientWidth, window->clientHeight, &resized);
    if (resized)
        clearToUndrawn();
}

} // namespace

int platformChoosePixelFormat(HWND, const PIXELFORMATDESCRIPTOR* descriptor)
{
    // One format: RGBA colour, 16-bit depth, double-buffered, for GL.
    if (descriptor->iPixelType != PFD_TYPE_RGBA || !(descriptor->dwFlags & PFD_SUPPORT_OPENGL))
        return 0;
    return 1;
}

bool platformSetPixelFormat(HWND, int format, const PIXELFORMATDESCRIPTOR*)
{
    return format == 1;
}

void* platformCreateContext(HWND window)
{
    OffscreenContext* gl = createOffscreenContext();
    if (gl == nullptr)
        return nullptr;
#ifdef AMBREL_GL11
    BackendContext* context = new BackendContext{gl, window, gl11CreateContext()};
#else
    BackendContext* context = new BackendContext{gl, window};
#endif
    contexts.push_back(context);
    return context;
}

bool platformMakeCurrent(HWND window, void* native)
{
    flushGl11();
    if (native == nullptr) {
        if (!makeOffscreenContextCurrent(nullptr))
            return false;
        current = nullptr;
        makeGl11Current(nullptr);
        return true;
    }
    BackendContext* context = static_cast<BackendContext*>(native);
    if (!isLiveContext(context) || !makeOffscreenContextCurrent(context->gl))
        return false;
    current = context;
    // The framebuffer stands for the window the context is current with.
    context->window = window;
    fitToWindow(*context, window);
    return makeGl11Current(context);
}

void platformDeleteContext(void* native)
{
    BackendContext* context = static_cast<BackendContext*>(native);
    for (size_t i = 0; i < contexts.size(); ++i) {
        if (contexts[i] != context)
            continue;
        if (current == context) {
            current = nullptr;
            makeGl11Current(nullptr);
        }
        deleteGl11State(context);
        destroyOffscreenContext(context->gl);
        contexts.erase(contexts.begin() + static_cast<long>(i));
        delete context;
        return;
    }
}

bool presentFramebuffer(HWND window, HeadlessImage& image)
{
    if (current == nullptr || current->window != window)
        return false;
    image.width = offscreenWidth(*current->gl);
    image.height = offscreenHeight(*current->gl);
    flushGl11();
    readOffscreenPixels(*current->gl, image.rgba); // allocates only when the size changes
    clearToUndrawn();
    return true;
}

void fitFramebuffer(HWND window)
{
    if (current != nullptr && current->window == window)
        fitToWindow(*current, window);
}

void destroyOffscreenContexts()
{
    makeOffscreenContextCurrent(nullptr);
    current = nullptr;
    makeGl11Current(nullptr);
    for (BackendContext* context : contexts) {
        deleteGl11State(context);
        destroyOffscreenContext(context->gl);
        delete context;
    }
    contexts.clear();
}
