// How long the render window takes to make: the first createRenderWindow,
// then F1 switches (destroyRenderWindow, the other mode, createRenderWindow
// again) each with the first frame after it, and what a switch is made of:
// the GL context on its own and the glyph lists on their own. Built once
// for each backend: ambrel_creation_offscreen (headless, no display
// needed) and ambrel_sdl_creation (SDL2, run on a display).
//
//   ambrel_*_creation [switches]
#include "app/render_window.h"
#include "render/scene.h"
#include "render/text.h"

#include "platform/gl.h"

#if defined(AMBREL_BENCH_HEADLESS)
#include "platform/headless/headless.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One frame as the loop draws it, finished: the swap presents it.
void drawFrame()
{
    drawScene();
    SwapBuffers(deviceContext);
    glFinish();
}

// A second context on the window, made current and deleted again.
double timeContext()
{
    Clock::time_point start = Clock::now();
    HGLRC context = wglCreateContext(deviceContext);
    wglMakeCurrent(deviceContext, context);
    glFinish();
    wglMakeCurrent(deviceContext, renderingContext);
    wglDeleteContext(context);
    return msSince(start);
}

// The 96 glyph lists built again, then given back.
double timeGlyphs()
{
    uint32_t kept = fontBase;
    Clock::time_point start = Clock::now();
    buildFont();
    glFinish();
    double ms = msSince(start);
    freeFont();
    fontBase = kept;
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    int switches = argc > 1 ? std::atoi(argv[1]) : 20;
    if (switches < 2 || switches > 10000) {
        std::fprintf(stderr, "usage: %s [switches, 2 to 10000]\n", argv[0]);
        return 2;
    }
#if defined(AMBREL_BENCH_HEADLESS)
    // A display that offers the program's mode, so that F1 really switches.
    headlessReset();
    headlessSetDisplayModes({{1024, 768, 32}, {640, 480, 16}});
#endif

    Clock::time_point start = Clock::now();
    if (!createRenderWindow("Ambrel", 640, 480, 16, false))
        return 1;
    double first = msSince(start);
    start = Clock::now();
    drawFrame();
    double firstFrame = msSince(start);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);

    std::vector<double> recreate, frame, context, glyphs;
    for (int i = 0; i < switches; ++i) {
        start = Clock::now();
        destroyRenderWindow();
        fullscreen = !fullscreen;
        if (!createRenderWindow("Ambrel", 640, 480, 16, fullscreen))
            return 1;
        recreate.push_back(msSince(start));
        start = Clock::now();
        drawFrame();
        frame.push_back(msSince(start));
        context.push_back(timeContext());
        glyphs.push_back(timeGlyphs());
    }
    destroyRenderWindow();

    std::printf("first creation %.1f ms, its first frame %.1f ms (depth buffer of %d bits)\n", first, firstFrame,
                static_cast<int>(depthBits));
    std::printf("F1 re-creation (median of %d, both ways) %.1f ms, first frame after it %.1f ms\n", switches,
                median(recreate), median(frame));
    std::printf("  of a re-creation: GL context %.1f ms, the 96 glyph lists %.1f ms\n", median(context),
                median(glyphs));
    return 0;
}
