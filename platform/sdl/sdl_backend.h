// What the files of the SDL2 backend share with each other.
#pragma once

#include "platform/internal.h"

#include <SDL.h>

// Start SDL's video (once); false when there is no display to talk to.
bool startVideo();
bool videoStarted();

SDL_Window* nativeWindow(HWND window);
// The live window whose native window has this SDL id, or null.
HWND windowForNativeId(Uint32 id);

// Make the window's native window, as an OpenGL window or not. The GL
// attributes must be set before; an existing native window is replaced.
bool createNativeWindow(HWND window, bool opengl);

// The display mode that ChangeDisplaySettingsA switched to, if any: popup
// windows are shown fullscreen in it.
bool changedDisplayMode(SDL_DisplayMode* mode);
