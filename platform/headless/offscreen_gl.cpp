/*
 * Wraps EGL and GL so that a caller can render without a window: it opens one shared Mesa
 * surfaceless display on demand, creates contexts on it, and gives a context a colour and depth
 * framebuffer whose pixels can be read back. The calls build on each other: create a context, make
 * it current, size its framebuffer, draw, then read. Sizing and reading issue GL calls against
 * whichever context is current, so the one passed in has to be that one. The display, its config
 * and the current context are file-wide state, and the build switch selects desktop GL or OpenGL
 * ES 3 through a small set of constants.
 */
#include "platform/headless/offscreen_gl.h"

#include "platform/internal.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#ifdef AMBREL_GL11
// OpenGL ES 3 contexts, for the OpenGL 1.1 subset of platform/gl11.
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif

// The three object names and the size stay 0 until sizeOffscreenFramebuffer first runs. A
// framebuffer name of 0 is what tells that function to generate the objects.
struct OffscreenContext {
    EGLContext egl;
    GLuint framebuffer; // 0 until first made current
    GLuint colour;
    GLuint depth;
    int width;
    int height;
    bool complete; // the framebuffer of this size can be drawn into
};

namespace {

#ifdef AMBREL_GL11
const EGLenum api = EGL_OPENGL_ES_API;
const EGLint renderableBit = EGL_OPENGL_ES3_BIT;
const char apiName[] = "OpenGL ES 3";
const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
#else
const EGLenum api = EGL_OPENGL_API;
const EGLint renderableBit = EGL_OPENGL_BIT;
const char apiName[] = "desktop GL";
// No version is named here, only the compatibility profile, which keeps the old fixed-function
// calls available.
const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                    EGL_NONE};
#endif

EGLDisplay display = EGL_NO_DISPLAY;
EGLConfig config = nullptr;
bool displayFailed = false;
// Set by makeOffscreenContextCurrent, so that destroyOffscreenContext knows when it has to release
// the context first.
OffscreenContext* current = nullptr;

struct EglErrorName {
    EGLint code;
    const char* name;
};

const EglErrorName eglErrorNames[] = {
    {EGL_SUCCESS, "EGL_SUCCESS"},
    {EGL_NOT_INITIALIZED, "EGL_NOT_INITIALIZED"},
    {EGL_BAD_ACCESS, "EGL_BAD_ACCESS"},
    {EGL_BAD_ALLOC, "EGL_BAD_ALLOC"},
    {EGL_BAD_ATTRIBUTE, "EGL_BAD_ATTRIBUTE"},
    {EGL_BAD_CONFIG, "EGL_BAD_CONFIG"},
    {EGL_BAD_CONTEXT, "EGL_BAD_CONTEXT"},
    {EGL_BAD_CURRENT_SURFACE, "EGL_BAD_CURRENT_SURFACE"},
    {EGL_BAD_DISPLAY, "EGL_BAD_DISPLAY"},
    {EGL_BAD_MATCH, "EGL_BAD_MATCH"},
    {EGL_BAD_NATIVE_PIXMAP, "EGL_BAD_NATIVE_PIXMAP"},
    {EGL_BAD_NATIVE_WINDOW, "EGL_BAD_NATIVE_WINDOW"},
    {EGL_BAD_PARAMETER, "EGL_BAD_PARAMETER"},
    {EGL_BAD_SURFACE, "EGL_BAD_SURFACE"},
    {EGL_CONTEXT_LOST, "EGL_CONTEXT_LOST"},
};

// One line for an EGL call that failed, with the error EGL gives for it.
void reportEglFailure(const char* what)
{
    // eglGetError also resets the stored error, so this must be the first EGL call after the one
    // that failed, and a second read would give EGL_SUCCESS.
    platformError("%s failed: %s", what, eglErrorName(eglGetError()));
}

bool openDisplay()
{
    if (display != EGL_NO_DISPLAY)
        return true;
    if (displayFailed)
        return false;
    // Failure is assumed up front and withdrawn only at the end, so each early return below leaves
    // the flag set and later calls give up without a second report.
    displayFailed = true;
    // This is an extension entry point, so it is looked up at run time instead of being linked
    // against.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        platformError("EGL has no eglGetPlatformDisplayEXT (EGL_EXT_platform_base)");
        return false;
    }
    EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (candidate == EGL_NO_DISPLAY) {
        reportEglFailure("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)");
        return false;
    }
    if (!eglInitialize(candidate, nullptr, nullptr)) {
        reportEglFailure("eglInitialize of the surfaceless display");
        return false;
    }
    // The bound API decides which kind of context eglCreateContext makes. EGL starts out with
    // OpenGL ES bound, so desktop GL has to be asked for.
    if (!eglBindAPI(api)) {
        reportEglFailure(api == EGL_OPENGL_API ? "eglBindAPI(EGL_OPENGL_API)" : "eglBindAPI(EGL_OPENGL_ES_API)");
        eglTerminate(candidate);
        return false;
    }
    // 8 alpha bits, or Mesa picks a 10-10-10 config and colours read back
    // one off. The framebuffer objects decide the real formats; the config
    // only has to allow desktop GL.
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 16,
                                 EGL_RENDERABLE_TYPE,
                                 renderableBit,
                                 EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(candidate, attributes, &config, 1, &count)) {
        reportEglFailure("eglChooseConfig");
        eglTerminate(candidate);
        return false;
    }
    // eglChooseConfig succeeds even when nothing matches, so an empty result needs its own test;
    // no EGL error exists to report in that case.
    if (count < 1) {
        platformError("EGL offers no config with 8-bit RGBA and 16-bit depth for %s", apiName);
        eglTerminate(candidate);
        return false;
    }
    // The display is published only once the config is chosen too, so a non-empty display means
    // that both can be used.
    display = candidate;
    displayFailed = false;
    return true;
}

const char* framebufferStatusName(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default: return "an unknown status";
    }
}

} // namespace

const char* eglErrorName(int code)
{
    for (const EglErrorName& e : eglErrorNames) {
        if (e.code == code)
            return e.name;
    }
    return "an unknown EGL error";
}

OffscreenContext* createOffscreenContext()
{
    if (!openDisplay())
        return nullptr;
    // The third argument is the context to share objects with. None is given, so textures and
    // other objects made in one context do not exist in another.
    EGLContext egl = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (egl == EGL_NO_CONTEXT) {
        reportEglFailure(api == EGL_OPENGL_API ? "eglCreateContext (desktop GL, compatibility profile)"
                                               : "eglCreateContext (OpenGL ES 3)");
        return nullptr;
    }
    return new OffscreenContext{egl, 0, 0, 0, 0, 0, false};
}

bool makeOffscreenContextCurrent(OffscreenContext* gl)
{
    if (gl == nullptr) {
        // With no display opened there can be no context of ours to release, so the request counts
        // as done.
        if (display != EGL_NO_DISPLAY && !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
            reportEglFailure("eglMakeCurrent(no context)");
            return false;
        }
        current = nullptr;
        return true;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, gl->egl)) {
        reportEglFailure("eglMakeCurrent");
        return false;
    }
    current = gl;
    return true;
}

bool sizeOffscreenFramebuffer(OffscreenContext& gl, int width, int height, bool* resized)
{
    if (resized != nullptr)
        *resized = false;
    // A window can have a client size of 0 x 0, but an attachment without pixels makes a
    // framebuffer incomplete; 0 x 480 becomes 1 x 480.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    // An unchanged size keeps the contents and only binds again. The stored result is returned, so
    // a size that failed before fails again without a second report or a new allocation.
    if (gl.framebuffer != 0 && gl.width == width && gl.height == height) {
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
        return gl.complete;
    }
    // The objects are generated once per context; a later resize gives the same renderbuffers new
    // storage, which discards their old contents.
    if (gl.framebuffer == 0) {
        glGenFramebuffers(1, &gl.framebuffer);
        glGenRenderbuffers(1, &gl.colour);
        glGenRenderbuffers(1, &gl.depth);
    }
    gl.width = width;
    gl.height = height;
    glBindRenderbuffer(GL_RENDERBUFFER, gl.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, gl.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, gl.colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gl.depth);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    if (resized != nullptr)
        *resized = true;
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gl.complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!gl.complete) {
        // GL_OUT_OF_MEMORY from the storage calls shows up here too.
        platformError("off-screen framebuffer of %d x %d pixels incomplete: %s (GL error 0x%x)", width, height,
                      framebufferStatusName(status), glGetError());
        return false;
    }
    return true;
}

int offscreenWidth(const OffscreenContext& gl)
{
    return gl.width;
}

int offscreenHeight(const OffscreenContext& gl)
{
    return gl.height;
}

void readOffscreenPixels(const OffscreenContext& gl, std::vector<uint8_t>& rgba)
{
    // Widening before multiplying keeps the product out of int range limits. A 640 x 480
    // framebuffer needs 640 * 480 * 4 = 1228800 bytes.
    rgba.resize(static_cast<size_t>(gl.width) * static_cast<size_t>(gl.height) * 4);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // Rows must be tightly packed to fit the buffer. With an alignment of 8, a 3-pixel row of 12
    // bytes would be padded to 16 and glReadPixels would write past the end. The caller's setting
    // is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, gl.width, gl.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
}

void destroyOffscreenContext(OffscreenContext* gl)
{
    if (gl == nullptr)
        return;
    // EGL only marks a context for deletion while it is current, so it is released first for the
    // destruction to take effect at once.
    if (current == gl) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        current = nullptr;
    }
    // The framebuffer and its renderbuffers go with the context.
    eglDestroyContext(display, gl->egl);
    delete gl;
}
