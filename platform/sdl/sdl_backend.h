// What the files of the SDL2 backend share with each other.
#pragma once

#include "platform/internal.h"

#include <SDL.h>

// --- video.cpp: the ground of the backend, calling nothing else in it ---

// Start SDL's video (once); false when there is no display to talk to.
bool startVideo();
bool videoStarted();
// Why startVideo failed, for the error of each window that cannot be made.
const char* videoFailure();

// SDL's own connection to the X server; null when the video driver is not
// X11 (or SDL does not say). Starts nothing: null before startVideo.
struct _XDisplay;
_XDisplay* sdlX11Display();

// --- window.cpp: uses video.cpp and visual.cpp ---

SDL_Window* nativeWindow(HWND window);
// The live window whose native window has this SDL id, or null.
HWND windowForNativeId(Uint32 id);

// Make the window's native window: an OpenGL window with this pixel
// format, or (null) a plain one. The GL attributes must be set before; an
// existing native window is replaced.
bool createNativeWindow(HWND window, const PIXELFORMATDESCRIPTOR* pixelFormat);

// The display mode that ChangeDisplaySettingsA switched to, if any: popup
// windows are shown fullscreen in it.
bool changedDisplayMode(SDL_DisplayMode* mode);

// --- visual.cpp: uses video.cpp only ---

// The id of the X visual that suits the pixel format best, when SDL's video
// driver is X11; 0 when SDL should choose (another driver, no match).
unsigned long x11VisualFor(const PIXELFORMATDESCRIPTOR& descriptor);
// Start SDL's video and load GL now, if not done yet: the work of the first
// OpenGL window that is the same whatever the window.
void loadOpenGLAhead();
