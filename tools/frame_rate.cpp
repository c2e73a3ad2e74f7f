// Frames per second and allocations per frame of the real frame (the scene
// with its text, the swap, the message poll) in a window of the SDL
// backend. Run it on a display; vblank_mode=0 turns the swap's pacing off.
//
//   ambrel_sdl_frame_rate [seconds]
//
// The seconds are a number above 0 and at most an hour; any
// other argument is a one-line error and exit code 2.
#include "app/render_window.h"
#include "lesson/controller.h"
#include "render/scene.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#if !defined(__SANITIZE_ADDRESS__)
// Every allocation in the process is counted, and those of the thread that
// runs the frame loop on their own.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {
std::atomic<long> allAllocations{0};
thread_local bool loopThread = false;
long loopAllocations = 0;

void countAllocation()
{
    allAllocations.fetch_add(1, std::memory_order_relaxed);
    if (loopThread)
        ++loopAllocations;
}
} // namespace

extern "C" void* malloc(size_t size)
{
    countAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, size_t size)
{
    countAllocation();
    return __libc_realloc(block, size);
}

extern "C" void free(void* block)
{
    __libc_free(block);
}
#define COUNTING_ALLOCATIONS 1
#endif

namespace {

// Allocations on the loop's thread in each part of the frame.
long pollAllocations = 0;
long drawAllocations = 0;
long swapAllocations = 0;

long loopCount()
{
#if COUNTING_ALLOCATIONS
    return loopAllocations;
#else
    return 0;
#endif
}

// One pass of the frame loop as the program runs it, minus the keys.
void runFrame()
{
    long before = loopCount();
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    long polled = loopCount();
    drawScene();
    long drawn = loopCount();
    SwapBuffers(deviceContext);
    updateFrame();
    long swapped = loopCount();
    pollAllocations += polled - before;
    drawAllocations += drawn - polled;
    swapAllocations += swapped - drawn;
}

// User and system time of every thread of the process so far: Mesa's
// rasterizer threads included.
double processCpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

const double longestRun = 3600.0;

// The run's length from its argument: false for text that is not all one
// number, for infinity and NaN, and for lengths outside (0, longestRun].
bool parseSeconds(const char* text, double* seconds)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value))
        return false;
    if (!(value > 0.0) || value > longestRun)
        return false;
    *seconds = value;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 3.0;
    if (argc > 2) {
        std::fprintf(stderr, "ambrel_sdl_frame_rate: %d arguments; expected at most one, the run length in seconds\n",
                     argc - 1);
        return 2;
    }
    if (argc == 2 && !parseSeconds(argv[1], &seconds)) {
        std::fprintf(stderr,
                     "ambrel_sdl_frame_rate: bad run length \"%s\": expected seconds above 0 and at most %.0f\n",
                     argv[1], longestRun);
        return 2;
    }
    if (!createRenderWindow("Ambrel", 640, 480, 16, false))
        return 1;

    // Warm up: the first frames build caches in the driver.
    for (int i = 0; i < 60; ++i)
        runFrame();

#if COUNTING_ALLOCATIONS
    loopThread = true;
    long allBefore = allAllocations.load();
#endif
    pollAllocations = drawAllocations = swapAllocations = 0;
    using Clock = std::chrono::steady_clock;
    double cpuBefore = processCpuSeconds();
    Clock::time_point start = Clock::now();
    long frames = 0;
    double elapsed = 0;
    while (elapsed < seconds) {
        runFrame();
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
#if COUNTING_ALLOCATIONS
    loopThread = false;
    long all = allAllocations.load() - allBefore;
#endif

    double cores = (processCpuSeconds() - cpuBefore) / elapsed;
    std::printf("frames: %ld in %.2f s, %.1f frames per second\n", frames, elapsed, frames / elapsed);
    std::printf("processor time: %.3f cores (all of the process's threads, user and system)\n", cores);
#if COUNTING_ALLOCATIONS
    std::printf("allocations per frame: %.2f on the loop's thread, %.2f in the process\n",
                static_cast<double>(loopAllocations) / frames, static_cast<double>(all) / frames);
    std::printf("  message poll %.2f, scene drawing %.2f, swap and update %.2f\n",
                static_cast<double>(pollAllocations) / frames, static_cast<double>(drawAllocations) / frames,
                static_cast<double>(swapAllocations) / frames);
#endif
    destroyRenderWindow();
    return 0;
}
