// Desktop GL with no display server: EGL surfaceless contexts on Mesa, each
// drawing into a framebuffer object of its own. The headless backend's GL
// contexts are these, and so is the GL of tests that need real GL but no
// window layer. Nothing here knows about windows.
//
// Every failure writes its reason (the EGL error name, the framebuffer
// status) to stderr once, through platformError.
#pragma once

#include <cstdint>
#include <vector>

struct OffscreenContext;

// A compatibility-profile context (any GL version Mesa gives, 1.1 calls and
// all), or built with AMBREL_GL11 an OpenGL ES 3 one, with no framebuffer yet; null on failure. The display is opened
// on first use; if that fails, every later call fails too, without repeating the reason.
OffscreenContext* createOffscreenContext();
// Make `gl` current (null: none). A context made current for the first time
// has no framebuffer until sizeOffscreenFramebuffer gives it one.
bool makeOffscreenContextCurrent(OffscreenContext* gl);
// Give the framebuffer of `gl`, which must be current, this size (at least
// 1 x 1) and bind it for drawing and reading. A new or resized framebuffer's
// contents are undefined: `resized` says when that happened. False (and the
// reason reported) when the framebuffer is incomplete, e.g. too large.
bool sizeOffscreenFramebuffer(OffscreenContext& gl, int width, int height, bool* resized = nullptr);
int offscreenWidth(const OffscreenContext& gl);
int offscreenHeight(const OffscreenContext& gl);
// The framebuffer of `gl` (current) as RGBA, bottom row first, as
// glReadPixels gives it. `rgba` is resized only when the size changed.
void readOffscreenPixels(const OffscreenContext& gl, std::vector<uint8_t>& rgba);
// Destroys the context with its framebuffer; if it was current, none is.
void destroyOffscreenContext(OffscreenContext* gl);
// The name of an EGL error code, e.g. "EGL_BAD_ALLOC".
const char* eglErrorName(int code);
