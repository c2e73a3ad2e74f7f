// What the backend-independent part of our Windows layer (core.cpp,
// fonts.cpp, glyphs.cpp) and one backend (sdl/ or headless/) say to each other.
//
// The core keeps the Windows model: window classes, window records, the
// message queue, the window procedure calls, cursor count and the call
// trace. A backend supplies the real things behind it: native windows and
// their events, message boxes, display modes and GL contexts.
#pragma once

#include "platform/win32.h"

#include <vector>

struct HDC__ {
    HWND window;
    HGDIOBJ font; // the font selected into the device context
};

struct HWND__ {
    WNDPROC proc;
    char className[64];
    char title[256];
    DWORD style;
    DWORD exStyle;
    int x, y, width, height;       // outer rectangle in screen pixels
    int clientWidth, clientHeight; // client area
    bool visible;
    bool minimized;
    int pixelFormat;                             // 0 until SetPixelFormat succeeds
    PIXELFORMATDESCRIPTOR pixelFormatDescriptor; // as SetPixelFormat was given it
    HDC__ dc;                                    // CS_OWNDC: one device context for the window's life
    void* native;                                // the backend's window, if it has one
};

struct HFONT__ {
    int height; // negative: character height (em) in pixels; positive: cell height
    int weight;
    bool italic;
    char face[64];
};

// One character of a font as glBitmap draws it: rows bottom-up, each
// (width + 7) / 8 bytes, the leftmost pixel in the top bit.
struct GlyphBitmap {
    bool loaded = false; // false: the font could not render this character
    int width = 0, height = 0;
    int left = 0, top = 0; // from the pen position to the bitmap's left edge and top row
    int advance = 0;       // whole pixels the pen moves on
    std::vector<unsigned char> rows;
};

struct HGLRC__ {
    HWND window;
    void* native; // the backend's context
};

// --- Provided by the core, for backends -----------------------------------

// Queue a message for PeekMessageA (as PostMessage does). The queue is a
// fixed ring: when it is full the message is lost and the result is false,
// so a backend with more to post asks for room first.
bool postWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// How many more messages the queue takes now.
int windowMessageRoom();
// The window with the keyboard focus (SetFocus, ShowWindow), or null.
HWND keyboardFocusWindow();
// Call the window procedure now (as SendMessage does).
LRESULT sendWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The live windows, oldest first; null past the end.
HWND liveWindow(int index);
bool isLiveWindow(HWND window);
// Minimize or restore: sends WM_ACTIVATE (minimized flag in the high word)
// and WM_SIZE with the client size (0 x 0 while minimized), as Windows does.
void setWindowMinimized(HWND window, bool minimized);
// A new client size from the window system: sends WM_SIZE.
void setWindowClientSize(HWND window, int width, int height);
// The frame sizes AdjustWindowRectEx adds for a style.
RECT windowFrameInsets(DWORD style, DWORD exStyle);
// What a message box of this MB_ type answers when Escape dismisses it: No
// on a Yes/No box, Cancel on OK/Cancel, OK where OK is the only button.
int messageBoxEscapeAnswer(UINT type);

// Delete every rendering context still alive, those that a failed
// wglDeleteContext left behind included, as the end of the process would.
void deleteLiveContexts();

// The call trace. While on, every Windows call appends one line, e.g.
//   CreateWindowExA(0x40100, "OpenGL", "Ambrel", 0x6cf0000, 0, 0, 656, 519) = 0x1
// and a call may be told to fail.
void setCallTracing(bool on);
void traceCall(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int tracedCallCount();
const char* tracedCall(int index);
void clearTracedCalls();
// Make a later call of the named function fail: skip `after` calls first.
void failCall(const char* name, int after = 0);
void clearCallFailures();
// True when this call of `name` is one that was told to fail (consumes it).
bool injectedFailure(const char* name);

// The reason behind a platform failure, as the library gave it (SDL_GetError,
// the EGL error name, the font asked for and what was found): one line on
// standard error, "ambrel: " first. Call it once for each failure, where the
// library's reason is still at hand; the program's own box says the rest.
void platformError(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// --- Provided by the glyph source (glyphs.cpp, or the web's glyph table) ---

// The glyphs of characters first .. first + count - 1 of the logical font;
// false (the reason on standard error) when it has none to give.
bool fontGlyphs(const HFONT__& font, DWORD first, DWORD count, std::vector<GlyphBitmap>& glyphs);
// Set up now what the source sets up once a run before its first glyphs,
// for a backend that has time to spare before the first window (while the
// first message box is up). A failure is left for fontGlyphs to report.
void prepareFontGlyphs();

// --- Provided by the backend ----------------------------------------------

int platformMessageBox(const char* text, const char* caption, UINT type);
// mode null: back to the desktop mode.
LONG platformChangeDisplay(const DEVMODEA* mode, DWORD flags);
bool platformCreateWindow(HWND window);
void platformDestroyWindow(HWND window);
void platformShowWindow(HWND window, int command);
void platformRaiseWindow(HWND window);
void platformFocusWindow(HWND window);
void platformShowCursor(bool visible);
// While on, the pointer's moves and buttons reach the capture window also
// outside it (SetCapture, ReleaseCapture).
void platformCaptureMouse(bool on);
// Turn waiting native events into window messages (posted or sent).
void platformPollEvents();
int platformChoosePixelFormat(HWND window, const PIXELFORMATDESCRIPTOR* descriptor);
bool platformSetPixelFormat(HWND window, int format, const PIXELFORMATDESCRIPTOR* descriptor);
void* platformCreateContext(HWND window);
// window and context both null: no context current.
bool platformMakeCurrent(HWND window, void* context);
void platformDeleteContext(void* context);
bool platformSwapBuffers(HWND window);
