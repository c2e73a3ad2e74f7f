// The headless backend's own controls, for tests and tools.
//
// The headless backend runs the program with no display server: desktop GL
// from Mesa through EGL surfaceless renders into an off-screen framebuffer of
// the window's client size. Everything a user or the window system would do
// is scripted here instead: message-box answers, the display modes on offer,
// input on a given frame, minimizing, resizing. Every Windows call is
// recorded in the core's call trace (platform/internal.h: tracedCall,
// failCall), which this backend switches on from the start.
//
// Frames are counted by buffer swaps. "Frame n" is the moment after the n-th
// SwapBuffers, at the frame loop's next PeekMessageA: messages posted then
// are all handled before frame n + 1 is drawn. Frame 0 is the first
// PeekMessageA of all, before any frame.
#pragma once

#include "platform/win32.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HeadlessDisplayMode {
    int width;
    int height;
    int bits;
};

inline bool operator==(const HeadlessDisplayMode& a, const HeadlessDisplayMode& b)
{
    return a.width == b.width && a.height == b.height && a.bits == b.bits;
}

struct HeadlessMessageBox {
    std::string text;
    std::string caption;
    UINT type;                   // the MB_ flags as passed
    int answer;                  // what MessageBoxA returned
    bool scripted;               // false: no answer was queued, so it took the Escape answer
    HeadlessDisplayMode display; // the display mode while the box was shown
    int liveWindows;             // how many windows existed while it was shown
};

struct HeadlessImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // bottom row first, 4 bytes a pixel

    // Pixel (x, y) counted from the bottom-left corner, as GL counts.
    const uint8_t* pixel(int x, int y) const
    {
        return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    }
};

// A buffer swap leaves the back buffer in this colour, as a real swap leaves
// it undefined: a frame presented without being drawn shows it.
inline constexpr uint8_t headlessUndrawnColour[4] = {255, 0, 255, 255};

// The loop is stopped with a quit message of this code once it runs past
// the frame limit.
inline constexpr int headlessFrameLimitExitCode = 124;
inline constexpr int headlessDefaultFrameLimit = 20000;

// Back to the state of a fresh process, as far as the platform goes: no
// windows, the "OpenGL" class unregistered, no rendering contexts, the queue
// and the quit message gone, cursor count 0, trace on and empty, no
// injected failures, the default display modes, no queued answers, no
// recorded boxes, no scripts, counters at 0. The program's own globals are
// not touched.
void headlessReset();

// --- Message boxes -------------------------------------------------------------

// Queue the answer (IDYES, IDNO, IDOK, ...) for the next message box.
void headlessAnswerMessageBox(int answer);
// Every box shown since the last reset, oldest first.
const std::vector<HeadlessMessageBox>& headlessMessageBoxes();

// --- Display ---------------------------------------------------------------------

// The modes the display offers; the first is the desktop mode, which the
// display starts in and returns to. Default: 1024 x 768 at 32 bits only.
void headlessSetDisplayModes(const std::vector<HeadlessDisplayMode>& modes);
HeadlessDisplayMode headlessDisplayMode();
HeadlessDisplayMode headlessDesktopMode();
bool headlessCursorVisible();
// Whether the pointer is captured (SetCapture) for the window.
bool headlessMouseCaptured();

// --- Frames --------------------------------------------------------------------------

int headlessSwapCount();
// The frame presented by the last swap (kept after the window is gone).
const HeadlessImage& headlessPresentedImage();
// Seconds spent inside SwapBuffers since the reset (the read-back included).
double headlessSwapSeconds();

// A display of `hz` refreshes a second whose swap waits for the vertical
// blank (0, the default: no display timing, every swap at once), paced as
// our SDL2 layer paces such a display: no more than 60 frames a second.
// With vblank_mode=0 in the environment it stays unpaced, as there.
void headlessSetRefreshRate(int hz);
// The refresh and the pacing keep time on a clock of their own that only
// their waits move on (from 1 s), instead of the monotonic clock: a test
// sees the times the frames would be shown at, at once.
void headlessUseVirtualClock();
// Nanoseconds on the clock the swaps wait by.
int64_t headlessClockNs();

// Run `action` at frame `frame` (see above). Several actions for one frame
// run in the order they were given; an action given for a frame already
// past runs at the next frame.
void headlessAtFrame(int frame, std::function<void()> action);
// Run `observer(frame)` at every frame, before that frame's actions.
void headlessEachFrame(std::function<void(int frame)> observer);

// A loop that presents more than `frames` frames, or polls a million times
// without presenting one, is a runaway: it is told to quit with
// headlessFrameLimitExitCode and headlessFrameLimitReached() turns true;
// if it still does not stop, the process aborts.
void headlessSetFrameLimit(int frames);
bool headlessFrameLimitReached();

// --- Input and the window system, acting on the newest live window ----------------

HWND headlessWindow();
void headlessPostMessage(UINT message, WPARAM wParam, LPARAM lParam);
// WM_KEYDOWN / WM_KEYUP with a repeat count of 1; `repeat` sets the
// previous-state bit of an auto-repeat key-down.
void headlessKeyDown(WPARAM key, bool repeat = false);
void headlessKeyUp(WPARAM key);
// The close box: WM_CLOSE.
void headlessClose();
// Minimize or restore: WM_ACTIVATE and WM_SIZE are sent at once.
void headlessMinimize(bool minimized);
// The user resizes the client area: the framebuffer follows, WM_SIZE is sent.
void headlessResizeClient(int width, int height);
