/*
 * Sets up an off-screen context and reads its pixels back; readPixels dereferences the context, so
 * call it only when ok() is true.
 */
#include "tests/support/gl_context.h"

#include "platform/headless/offscreen_gl.h"

#include <GL/gl.h>

OffscreenGL::OffscreenGL(int width, int height) : width_(width), height_(height)
{
    context_ = createOffscreenContext();
    // Sizing dereferences the context, so the null check must come first.
    ok_ = context_ != nullptr && makeOffscreenContextCurrent(context_) &&
          sizeOffscreenFramebuffer(*context_, width, height);
    if (ok_)
        glViewport(0, 0, width, height);
}

OffscreenGL::~OffscreenGL()
{
    destroyOffscreenContext(context_);
}

std::vector<uint8_t> OffscreenGL::readPixels() const
{
    std::vector<uint8_t> pixels;
    readOffscreenPixels(*context_, pixels);
    return pixels;
}
