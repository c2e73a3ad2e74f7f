// The headless backend: windows without a window system, message boxes
// answered from a script, a display with a configurable list of modes,
// buffer swaps that keep the presented frame, and input given per frame.
#include "platform/frame_schedule.h"
#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

namespace {

const std::vector<HeadlessDisplayMode> defaultDisplayModes = {{1024, 768, 32}};

// A loop that polls this often without presenting a frame is stuck.
const long pollsWithoutFrameLimit = 1000000;
// Polls a stopped runaway loop may still make before the process aborts.
const long pollsAfterLimit = 100000;

struct FrameAction {
    int frame;
    std::function<void()> action;
};

struct HeadlessState {
    std::deque<int> answers;
    std::vector<HeadlessMessageBox> boxes;

    std::vector<HeadlessDisplayMode> displayModes = defaultDisplayModes;
    HeadlessDisplayMode displayMode = defaultDisplayModes[0];
    bool cursorVisible = true;
    bool mouseCaptured = false;

    int swapCount = 0;
    double swapSeconds = 0.0;
    int refreshHz = 0; // 0: no display timing, every swap at once
    bool virtualClock = false;
    int64_t virtualNs = 0;
    int64_t refreshEpochNs = 0; // a vertical blank of the injected display
    FrameSchedule schedule = {0, 0};
    HeadlessImage presented;

    std::vector<FrameAction> actions;
    std::function<void(int)> observer;
    int scriptedFrame = -1; // the last frame whose script has run
    int frameLimit = headlessDefaultFrameLimit;
    bool frameLimitReached = false;
    long pollsSinceFrame = 0;
    long pollsSinceLimit = 0;
};

HeadlessState state;

// Every Windows call is recorded from the start of the process.
struct TraceFromTheStart {
    TraceFromTheStart() { setCallTracing(true); }
} traceFromTheStart;

bool modeMatches(const HeadlessDisplayMode& offered, const DEVMODEA& asked)
{
    if ((asked.dmFields & DM_PELSWIDTH) && offered.width != static_cast<int>(asked.dmPelsWidth))
        return false;
    if ((asked.dmFields & DM_PELSHEIGHT) && offered.height != static_cast<int>(asked.dmPelsHeight))
        return false;
    if ((asked.dmFields & DM_BITSPERPEL) && offered.bits != static_cast<int>(asked.dmBitsPerPel))
        return false;
    return true;
}

int liveWindowCount()
{
    int count = 0;
    while (liveWindow(count) != nullptr)
        ++count;
    return count;
}

void stopRunaway(const char* why)
{
    if (state.frameLimitReached)
        return;
    state.frameLimitReached = true;
    std::fprintf(stderr, "headless: %s; telling the loop to quit\n", why);
    PostQuitMessage(headlessFrameLimitExitCode);
}

// The script of the frame just presented, once, at the first poll after it.
void runFrameScript()
{
    if (state.scriptedFrame == state.swapCount)
        return;
    state.scriptedFrame = state.swapCount;
    if (state.observer)
        state.observer(state.swapCount);
    // Actions may add actions: take the due ones out before running any.
    std::vector<FrameAction> due;
    std::vector<FrameAction> later;
    for (FrameAction& a : state.actions)
        (a.frame <= state.swapCount ? due : later).push_back(std::move(a));
    state.actions = std::move(later);
    for (FrameAction& a : due)
        a.action();
}

int64_t clockNs()
{
    if (state.virtualClock)
        return state.virtualNs;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepUntil(int64_t whenNs)
{
    if (state.virtualClock) {
        if (whenNs > state.virtualNs)
            state.virtualNs = whenNs;
        return;
    }
    if (whenNs <= clockNs())
        return;
    timespec until;
    until.tv_sec = static_cast<time_t>(whenNs / 1000000000);
    until.tv_nsec = static_cast<long>(whenNs % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// A display of the injected refresh rate whose swap waits for its vertical
// blank, with the frames' schedule kept on top as the SDL2 backend keeps it
// where the driver waits.
void presentOnRefresh()
{
    const int64_t presentNs = scheduleFrame(state.schedule, clockNs(), false);
    sleepUntil(presentNs);
    const int64_t refreshNs = 1000000000 / state.refreshHz;
    const int64_t sinceEpoch = clockNs() - state.refreshEpochNs;
    sleepUntil(state.refreshEpochNs + (sinceEpoch / refreshNs + 1) * refreshNs);
}

} // namespace

// --- The backend interface of platform/internal.h ------------------------------------

int platformMessageBox(const char* text, const char* caption, UINT type)
{
    HeadlessMessageBox box{text, caption, type, 0, !state.answers.empty(), state.displayMode, liveWindowCount()};
    if (box.scripted) {
        box.answer = state.answers.front();
        state.answers.pop_front();
    } else {
        box.answer = messageBoxEscapeAnswer(type);
        std::fprintf(stderr, "headless: unanswered message box \"%s\": \"%s\", answered %d\n", caption, text,
                     box.answer);
    }
    state.boxes.push_back(box);
    return box.answer;
}

LONG platformChangeDisplay(const DEVMODEA* mode, DWORD)
{
    if (mode == nullptr) {
        state.displayMode = state.displayModes[0];
        return DISP_CHANGE_SUCCESSFUL;
    }
    for (const HeadlessDisplayMode& offered : state.displayModes) {
        if (modeMatches(offered, *mode)) {
            state.displayMode = offered;
            return DISP_CHANGE_SUCCESSFUL;
        }
    }
    return DISP_CHANGE_BADMODE;
}

bool platformCreateWindow(HWND)
{
    return true;
}

void platformDestroyWindow(HWND) {}

void platformShowWindow(HWND, int) {}

void platformRaiseWindow(HWND) {}

void platformFocusWindow(HWND) {}

void platformShowCursor(bool visible)
{
    state.cursorVisible = visible;
}

void platformCaptureMouse(bool on)
{
    state.mouseCaptured = on;
}

void platformPollEvents()
{
    if (state.frameLimitReached) {
        if (++state.pollsSinceLimit > pollsAfterLimit) {
            std::fprintf(stderr, "headless: the loop did not stop after the quit message\n");
            std::abort();
        }
        return;
    }
    if (++state.pollsSinceFrame > pollsWithoutFrameLimit) {
        stopRunaway("a million polls without a frame");
        return;
    }
    runFrameScript();
}

bool platformSwapBuffers(HWND window)
{
    if (state.refreshHz > 0)
        presentOnRefresh();
    const auto start = std::chrono::steady_clock::now();
    presentFramebuffer(window, state.presented);
    state.swapSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++state.swapCount;
    state.pollsSinceFrame = 0;
    if (state.swapCount > state.frameLimit)
        stopRunaway("frame limit passed");
    return true;
}

// --- Controls for tests and tools -------------------------------------------------------

void headlessReset()
{
    setCallTracing(false);
    clearCallFailures();
    state.actions.clear();
    state.observer = nullptr;

    wglMakeCurrent(nullptr, nullptr);
    deleteLiveContexts();
    destroyOffscreenContexts();
    while (HWND window = liveWindow(0))
        DestroyWindow(window);
    UnregisterClassA("OpenGL", GetModuleHandleA(nullptr));
    UnregisterClassA("OpenGL", nullptr);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    // The cursor count can only be read by moving it: walk it back to 0.
    int count = ShowCursor(FALSE);
    while (count > 0)
        count = ShowCursor(FALSE);
    while (count < 0)
        count = ShowCursor(TRUE);

    state = HeadlessState();
    clearTracedCalls();
    setCallTracing(true);
}

void headlessAnswerMessageBox(int answer)
{
    state.answers.push_back(answer);
}

const std::vector<HeadlessMessageBox>& headlessMessageBoxes()
{
    return state.boxes;
}

void headlessSetDisplayModes(const std::vector<HeadlessDisplayMode>& modes)
{
    state.displayModes = modes.empty() ? defaultDisplayModes : modes;
    state.displayMode = state.displayModes[0];
}

HeadlessDisplayMode headlessDisplayMode()
{
    return state.displayMode;
}

HeadlessDisplayMode headlessDesktopMode()
{
    return state.displayModes[0];
}

bool headlessCursorVisible()
{
    return state.cursorVisible;
}

bool headlessMouseCaptured()
{
    return state.mouseCaptured;
}

int headlessSwapCount()
{
    return state.swapCount;
}

const HeadlessImage& headlessPresentedImage()
{
    return state.presented;
}

double headlessSwapSeconds()
{
    return state.swapSeconds;
}

void headlessSetRefreshRate(int hz)
{
    state.refreshHz = framePacingWanted() && hz > 0 ? hz : 0;
    state.refreshEpochNs = clockNs();
    state.schedule = {framePeriodFor(state.refreshHz, true), 0};
}

void headlessUseVirtualClock()
{
    state.virtualClock = true;
    state.virtualNs = 1000000000;
    state.refreshEpochNs = state.virtualNs;
}

int64_t headlessClockNs()
{
    return clockNs();
}

void headlessAtFrame(int frame, std::function<void()> action)
{
    state.actions.push_back({frame, std::move(action)});
}

void headlessEachFrame(std::function<void(int)> observer)
{
    state.observer = std::move(observer);
}

void headlessSetFrameLimit(int frames)
{
    state.frameLimit = frames;
}

bool headlessFrameLimitReached()
{
    return state.frameLimitReached;
}

HWND headlessWindow()
{
    HWND newest = nullptr;
    for (int i = 0; liveWindow(i) != nullptr; ++i)
        newest = liveWindow(i);
    return newest;
}

void headlessPostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    postWindowMessage(headlessWindow(), message, wParam, lParam);
}

void headlessKeyDown(WPARAM key, bool repeat)
{
    // Repeat count 1; bit 30 is the key's previous state.
    headlessPostMessage(WM_KEYDOWN, key, static_cast<LPARAM>(repeat ? 0x40000001u : 0x00000001u));
}

void headlessKeyUp(WPARAM key)
{
    // Previous state down (bit 30), transition up (bit 31).
    headlessPostMessage(WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

void headlessClose()
{
    headlessPostMessage(WM_CLOSE, 0, 0);
}

void headlessMinimize(bool minimized)
{
    if (HWND window = headlessWindow())
        setWindowMinimized(window, minimized);
}

void headlessResizeClient(int width, int height)
{
    HWND window = headlessWindow();
    if (window == nullptr)
        return;
    window->clientWidth = width;
    window->clientHeight = height;
    fitFramebuffer(window);
    setWindowClientSize(window, width, height);
}
