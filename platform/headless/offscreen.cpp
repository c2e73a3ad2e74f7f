// Pixel formats and GL contexts of the headless backend: one EGL
// surfaceless desktop-GL compatibility context per wglCreateContext, each
// drawing into its own framebuffer object of the window's client size.
#include "platform/headless/offscreen.h"

#include <cstdio>
#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

struct OffscreenContext {
    EGLContext egl;
    HWND window;         // the window it was last made current with
    GLuint framebuffer;  // 0 until first made current
    GLuint colour;
    GLuint depth;
    int width;
    int height;
};

EGLDisplay display = EGL_NO_DISPLAY;
EGLConfig config = nullptr;
bool displayFailed = false;

std::vector<OffscreenContext*> contexts;
OffscreenContext* current = nullptr;

bool openDisplay()
{
    if (display != EGL_NO_DISPLAY)
        return true;
    if (displayFailed)
        return false;
    displayFailed = true;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        std::fprintf(stderr, "headless: no eglGetPlatformDisplayEXT\n");
        return false;
    }
    EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, nullptr, nullptr)) {
        std::fprintf(stderr, "headless: no EGL surfaceless display\n");
        return false;
    }
    eglBindAPI(EGL_OPENGL_API);
    // 8 alpha bits, or Mesa picks a 10-10-10 config and colours read back
    // one off. The framebuffer objects decide the real formats; the config
    // only has to allow desktop GL.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                 EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 16,
                                 EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(candidate, attributes, &config, 1, &count) || count < 1) {
        std::fprintf(stderr, "headless: no EGL config for desktop GL\n");
        eglTerminate(candidate);
        return false;
    }
    display = candidate;
    displayFailed = false;
    return true;
}

bool isLiveContext(const OffscreenContext* context)
{
    for (const OffscreenContext* c : contexts) {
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

// Called with `context` current.
void sizeFramebuffer(OffscreenContext& context, int width, int height)
{
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    if (context.framebuffer != 0 && context.width == width && context.height == height)
        return;
    if (context.framebuffer == 0) {
        glGenFramebuffers(1, &context.framebuffer);
        glGenRenderbuffers(1, &context.colour);
        glGenRenderbuffers(1, &context.depth);
    }
    context.width = width;
    context.height = height;
    glBindRenderbuffer(GL_RENDERBUFFER, context.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, context.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, context.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, context.colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, context.depth);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::fprintf(stderr, "headless: framebuffer %d x %d incomplete\n", width, height);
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
    if (!openDisplay())
        return nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext egl = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (egl == EGL_NO_CONTEXT)
        return nullptr;
    OffscreenContext* context = new OffscreenContext{egl, window, 0, 0, 0, 0, 0};
    contexts.push_back(context);
    return context;
}

bool platformMakeCurrent(HWND window, void* native)
{
    if (native == nullptr) {
        if (display != EGL_NO_DISPLAY && !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
            return false;
        current = nullptr;
        return true;
    }
    OffscreenContext* context = static_cast<OffscreenContext*>(native);
    if (!isLiveContext(context) || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context->egl))
        return false;
    current = context;
    // The framebuffer stands for the window the context is current with.
    context->window = window;
    sizeFramebuffer(*context, window->clientWidth, window->clientHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, context->framebuffer);
    return true;
}

void platformDeleteContext(void* native)
{
    OffscreenContext* context = static_cast<OffscreenContext*>(native);
    for (size_t i = 0; i < contexts.size(); ++i) {
        if (contexts[i] != context)
            continue;
        if (current == context) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            current = nullptr;
        }
        // The framebuffer and its renderbuffers go with the context.
        eglDestroyContext(display, context->egl);
        contexts.erase(contexts.begin() + static_cast<long>(i));
        delete context;
        return;
    }
}

bool presentFramebuffer(HWND window, HeadlessImage& image)
{
    if (current == nullptr || current->window != window)
        return false;
    const size_t bytes = static_cast<size_t>(current->width) * static_cast<size_t>(current->height) * 4;
    image.width = current->width;
    image.height = current->height;
    image.rgba.resize(bytes); // allocates only when the size changes
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, current->width, current->height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    clearToUndrawn();
    return true;
}

void fitFramebuffer(HWND window)
{
    if (current != nullptr && current->window == window)
        sizeFramebuffer(*current, window->clientWidth, window->clientHeight);
}

void destroyOffscreenContexts()
{
    if (display != EGL_NO_DISPLAY)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    current = nullptr;
    for (OffscreenContext* context : contexts) {
        eglDestroyContext(display, context->egl);
        delete context;
    }
    contexts.clear();
}
