// What the files of the SDL2 backend share with each other.
#pragma once

#include "platform/internal.h"

#include <SDL.h>

#include <signal.h>

// --- video.cpp: the ground of the backend, calling nothing else in it ---

// Start SDL's video (once); false when there is no display to talk to.
// An X server that accepts the connection and does not answer within a
// few seconds ends the program (exit code 1) with one line naming it.
bool startVideo();
bool videoStarted();
// Why startVideo failed, for the error of each window that cannot be made.
const char* videoFailure();

// While the program waits on something outside it (a message box, an X
// server's answer): SIGTERM and SIGINT end it with exit code 0, as the
// close box does once the window is up. Signals ignored when the program
// started stay ignored. SIGHUP keeps its disposition: while the window is
// up it ends the program by its default action too (and a box's process
// goes with it).
struct SavedSignalHandlers {
    struct sigaction handlers[2];
    bool replaced[2];
};
void catchEndingSignals(SavedSignalHandlers* saved);
void restoreEndingSignals(const SavedSignalHandlers& saved);

// A connection to the X server that breaks (the server ended, or the
// connection to it) ends the program with one line naming the display,
// exit code 1; a process forked from it (a box's) ends silently. Set before
// the first box and around SDL's start.
void watchForLostDisplay();
// Ends the program so when SDL's connection to the X server is lost (does
// nothing without one).
void requireDisplayStillThere();

// SDL's own connection to the X server; null when the video driver is not
// X11 (or SDL does not say). Starts nothing: null before startVideo.
struct _XDisplay;
_XDisplay* sdlX11Display();

// Have the keys of this new (not yet shown) native window come through a
// connection of our own, handed to SDL in batches by forwardKeys; where no
// such connection can be had, they stay on SDL's.
void routeKeysOf(SDL_Window* native);
// Hand SDL's connection the next batch of waiting keys, once it has handled
// all it had: false when there was none to hand (or SDL has some still).
bool forwardKeys();

// --- gl.cpp: uses visual.cpp and window.cpp ---

// While the start-up question shows: the GL context of the program's first
// window made, on a hidden window of the visual it will most likely have,
// and its first frame's shaders generated, so that the window after the
// answer takes it as it is (wglCreateContext hands it out when the visual
// matches; otherwise it makes one as ever).
void prepareContextAhead();

// --- window.cpp: uses video.cpp and visual.cpp ---

SDL_Window* nativeWindow(HWND window);
// The live window whose native window has this SDL id, or null.
HWND windowForNativeId(Uint32 id);

// Make the window's native window: an OpenGL window with this pixel
// format, or (null) a plain one. The GL attributes must be set before; an
// existing native window is replaced.
bool createNativeWindow(HWND window, const PIXELFORMATDESCRIPTOR* pixelFormat);

// --- visual.cpp: uses video.cpp only ---

// The id of the X visual that suits the pixel format best, when SDL's video
// driver is X11; 0 when SDL should choose (another driver, no match).
unsigned long x11VisualFor(const PIXELFORMATDESCRIPTOR& descriptor);
// SDL_CreateWindow with the X visual `visual` (0: SDL's choice). SDL's hint
// for it holds for every window it makes, so it is set for this one only.
SDL_Window* createWindowOfVisual(unsigned long visual, const char* title, int x, int y, int width, int height,
                                 Uint32 flags);
// Start SDL's video and load GL now, if not done yet: the work of the first
// OpenGL window that is the same whatever the window.
void loadOpenGLAhead();

// For tests: the refresh rate the swap's pacing takes the display to have
// (0: what SDL says) and whether the driver's swap waits for the refresh
// (1 or 0; -1: whether SDL could ask it to), from the next context made
// current on; and the slot length it keeps (0: unpaced, or the driver's own
// wait suffices).
void fakeDisplayTiming(int hz, int swapWaits);
int64_t framePacingPeriodNs();
