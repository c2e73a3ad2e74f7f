// Inside the headless backend: the EGL side (offscreen.cpp) as the rest of
// the backend (backend.cpp) uses it.
#pragma once

#include "platform/headless/headless.h"
#include "platform/internal.h"

// Copy the current context's framebuffer into `image` if that context
// belongs to `window`, then fill the back buffer with the undrawn colour.
// False when `window` has no current context here.
bool presentFramebuffer(HWND window, HeadlessImage& image);
// Give the current context's framebuffer the window's client size, if the
// context belongs to `window`.
void fitFramebuffer(HWND window);
// Destroy every EGL context still alive; no context is current afterwards.
void destroyOffscreenContexts();
