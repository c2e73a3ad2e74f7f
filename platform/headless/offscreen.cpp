// Pixel formats and GL contexts of the headless backend: one off-screen GL
// context (offscreen_gl.h) per wglCreateContext, drawing into a framebuffer
// of the client size of the window it is current with.
#include "platform/headless/offscreen.h"

#include "platform/headless/offscreen_gl.h"

#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

struct BackendContext {
    OffscreenContext* gl;
    HWND window; // the window it was last made current with
};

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
    BackendContext* context = new BackendContext{gl, window};
    contexts.push_back(context);
    return context;
}

bool platformMakeCurrent(HWND window, void* native)
{
    if (native == nullptr) {
        if (!makeOffscreenContextCurrent(nullptr))
            return false;
        current = nullptr;
        return true;
    }
    BackendContext* context = static_cast<BackendContext*>(native);
    if (!isLiveContext(context) || !makeOffscreenContextCurrent(context->gl))
        return false;
    current = context;
    // The framebuffer stands for the window the context is current with.
    context->window = window;
    fitToWindow(*context, window);
    return true;
}

void platformDeleteContext(void* native)
{
    BackendContext* context = static_cast<BackendContext*>(native);
    for (size_t i = 0; i < contexts.size(); ++i) {
        if (contexts[i] != context)
            continue;
        if (current == context)
            current = nullptr;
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
    for (BackendContext* context : contexts) {
        destroyOffscreenContext(context->gl);
        delete context;
    }
    contexts.clear();
}
