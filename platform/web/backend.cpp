// The web backend of our Windows layer, compiled to WebAssembly: the window
// is the page's <canvas>, its GL context WebGL 2 with our OpenGL 1.1 subset
// over it, message boxes and fullscreen are the page's (site/ambrel.js,
// reached as Module.ambrelPage).
//
// The program's loop stays as it is: the swap hands the turn back to the
// browser until its next animation frame, and a message box or a display
// change waits for the page's answer, both through Asyncify. The page's
// events (keys, the pointer, focus, visibility, the buttons) are queued
// here as they come and become window messages when the program next
// looks for messages, as a desktop's events do.
#include "platform/internal.h"

// WebGL 2 as OpenGL ES 3, and the subset's calls for the platform layer.
#include <GLES3/gl3.h>
#define AMBREL_GL11_IMPLEMENTATION
#include "platform/gl11/gl11.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <deque>

namespace {

// --- The page ---------------------------------------------------------------------

// The JavaScript inside EM_JS is not C++: the formatter leaves it alone.
// clang-format off
// A message box in the page; resolves to the button's IDOK, IDYES, ...
EM_ASYNC_JS(int, pageMessageBox, (const char* text, const char* caption, int type, int escapeAnswer), {
    return await Module.ambrelPage.messageBox(UTF8ToString(caption), UTF8ToString(text), type, escapeAnswer);
});

// Fullscreen on (1) or off (0) through the Fullscreen API; 1 when the
// browser did as asked. A refusal's reason is on the console.
EM_ASYNC_JS(int, pageSetFullscreen, (int on), { return await Module.ambrelPage.setFullscreen(on !== 0); });

// Until the next animation frame to present at (60 a second at most), or
// while the page is hidden until a sixtieth of a second has passed; while
// the WebGL context is lost, until it is back.
EM_ASYNC_JS(void, pageNextFrame, (), { await Module.ambrelPage.nextFrame(); });

EM_JS(void, pageShowCursor, (int visible), { Module.ambrelPage.showCursor(visible !== 0); });
EM_JS(int, pageContextLost, (), { return Module.ambrelPage.contextLost() ? 1 : 0; });
// How many times the browser has given a lost WebGL context back.
EM_JS(int, pageRestoreCount, (), { return Module.ambrelPage.restoreCount(); });
EM_JS(void, pageFocusCanvas, (), { Module.ambrelPage.focusCanvas(); });
EM_JS(int, pageHidden, (), { return document.hidden ? 1 : 0; });
// A key press the program's window took (a WM_KEYDOWN that is no repeat),
// by its virtual-key code: the page shows what it does.
EM_JS(void, pageKeyPressed, (int key), { Module.ambrelPage.keyPressed(key); });
// clang-format on

// --- Events from the page ------------------------------------------------------------

enum class EventKind { key, pointer, focus };

struct PageEvent {
    EventKind kind;
    UINT message; // key and pointer events
    WPARAM wParam;
    LPARAM lParam;
    bool on; // focus gained
};

std::deque<PageEvent> pending;

// Each key as last handed to the window procedure, so that the page hears
// of a press once (an auto-repeat is no press). The window procedure
// itself carries a press that comes too soon after the last to a later
// frame, so every press counts once.
bool held[256];
// A key pressed as a system key (with Alt) comes up as one, and a key
// pressed without comes up as a plain key-up, whatever is held meanwhile.
bool pressedAsSystem[256];

// The one canvas, and its window while there is one.
HWND canvasWindow = nullptr;

// The program's GL context: the page has one WebGL 2 context for its whole
// life, drawn straight into the canvas's own buffers (8-bit RGB, and depth
// of at least the desktop's 16 bits: where the browser gives more, the
// subset rounds depth to 16 bits, so the depth test chooses as the
// desktop's does). A frame is shown when the turn goes back to the
// browser after its swap.
struct WebContext {
    Gl11Context* gl11;
};
const int depthBits = 16;
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE webgl = 0;
GLint canvasDepthBits = 0;
WebContext* current = nullptr;
int restoresSeen = 0;

struct KeyName {
    const char* code; // KeyboardEvent.code
    int key;          // the Windows virtual-key code
};

// The keys a PC keyboard has that the program or Windows give a meaning;
// letters and digits are worked out below.
const KeyName keyNames[] = {
    {"ArrowLeft", VK_LEFT},
    {"ArrowUp", VK_UP},
    {"ArrowRight", VK_RIGHT},
    {"ArrowDown", VK_DOWN},
    {"Escape", VK_ESCAPE},
    {"Space", VK_SPACE},
    {"Backspace", VK_BACK},
    {"Enter", VK_RETURN},
    {"Tab", VK_TAB},
    {"Minus", VK_OEM_MINUS},
    {"Equal", VK_OEM_PLUS},
    {"Comma", VK_OEM_COMMA},
    {"Period", VK_OEM_PERIOD},
    {"BracketLeft", VK_OEM_4},
    {"BracketRight", VK_OEM_6},
    {"NumpadAdd", VK_ADD},
    {"NumpadSubtract", VK_SUBTRACT},
    {"NumpadMultiply", VK_MULTIPLY},
    {"NumpadDivide", VK_DIVIDE},
    {"NumpadDecimal", VK_DECIMAL},
    {"NumpadEnter", VK_RETURN},
    {"ShiftLeft", VK_SHIFT},
    {"ShiftRight", VK_SHIFT},
    {"ControlLeft", VK_CONTROL},
    {"ControlRight", VK_CONTROL},
    {"AltLeft", VK_MENU},
    {"AltRight", VK_MENU},
    {"Pause", VK_PAUSE},
    {"PageUp", VK_PRIOR},
    {"PageDown", VK_NEXT},
    {"Home", VK_HOME},
    {"End", VK_END},
    {"Insert", VK_INSERT},
    {"Delete", VK_DELETE},
};

int virtualKey(const char* code)
{
    const size_t length = std::strlen(code);
    if (length == 4 && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z')
        return code[3];
    if (length == 6 && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9')
        return code[5];
    if (length == 7 && std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9')
        return VK_NUMPAD0 + (code[6] - '0');
    if (code[0] == 'F' && length >= 2 && length <= 3) {
        int n = 0;
        for (size_t i = 1; i < length; ++i)
            n = code[i] >= '0' && code[i] <= '9' ? n * 10 + (code[i] - '0') : 100;
        if (n >= 1 && n <= 12)
            return VK_F1 + n - 1;
    }
    for (const KeyName& k : keyNames) {
        if (std::strcmp(k.code, code) == 0)
            return k.key;
    }
    return 0;
}

// The event as its window message; false when there is no window to take it.
bool applyEvent(const PageEvent& event)
{
    HWND window = canvasWindow;
    if (window == nullptr || !isLiveWindow(window))
        return false;
    switch (event.kind) {
    case EventKind::key:
    case EventKind::pointer: postWindowMessage(window, event.message, event.wParam, event.lParam); break;
    case EventKind::focus:
        // A page that loses the focus is a window behind another: still drawn.
        if (!window->minimized)
            sendWindowMessage(window, WM_ACTIVATE, MAKELONG(event.on ? WA_ACTIVE : WA_INACTIVE, 0), 0);
        break;
    }
    return true;
}

// After the browser gave a lost WebGL context back: its objects are new.
void restoreContext()
{
    if (current != nullptr)
        gl11RestoreObjects(current->gl11);
}

} // namespace

// --- Called by the page ---------------------------------------------------------------

extern "C" {

// A key of the keyboard or a button of the page, by its KeyboardEvent.code.
EMSCRIPTEN_KEEPALIVE void ambrelWebKey(const char* code, int down, int repeat, int alt)
{
    const int key = virtualKey(code);
    if (key == 0)
        return;
    // Bit 30: the key was down before; bit 31: it is being let go; bit 29:
    // Alt is held (then the message is a system key's, as F10's is).
    LPARAM flags = 1;
    if (repeat || !down)
        flags |= LPARAM(1) << 30;
    if (!down)
        flags |= LPARAM(1) << 31;
    bool system = alt != 0 || key == VK_F10 || key == VK_MENU;
    if (down && !repeat)
        pressedAsSystem[key] = system;
    else if (!down)
        system = pressedAsSystem[key];
    if (alt)
        flags |= LPARAM(1) << 29;
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    pending.push_back({EventKind::key, message, static_cast<WPARAM>(key), flags, down != 0});
}

// The left button and the pointer over the canvas, in canvas pixels.
EMSCRIPTEN_KEEPALIVE void ambrelWebPointer(int message, int x, int y, int leftHeld)
{
    UINT m = message == 0 ? WM_MOUSEMOVE : (message == 1 ? WM_LBUTTONDOWN : WM_LBUTTONUP);
    pending.push_back({EventKind::pointer, m, static_cast<WPARAM>(leftHeld ? MK_LBUTTON : 0), MAKELONG(x, y), false});
}

EMSCRIPTEN_KEEPALIVE void ambrelWebFocus(int focused)
{
    pending.push_back({EventKind::focus, 0, 0, 0, focused != 0});
}

} // extern "C"

// --- The backend -----------------------------------------------------------------------

int platformMessageBox(const char* text, const char* caption, UINT type)
{
    return pageMessageBox(text, caption, static_cast<int>(type), messageBoxEscapeAnswer(type));
}

LONG platformChangeDisplay(const DEVMODEA* mode, DWORD)
{
    // The page's stage fills the screen; the canvas keeps its pixels and is
    // scaled to the screen at 4:3.
    if (mode == nullptr)
        return pageSetFullscreen(0) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    if (!pageSetFullscreen(1)) {
        platformError("the browser refused fullscreen");
        return DISP_CHANGE_FAILED;
    }
    return DISP_CHANGE_SUCCESSFUL;
}

bool platformCreateWindow(HWND window)
{
    if (canvasWindow != nullptr && isLiveWindow(canvasWindow)) {
        platformError("cannot create a second window: the page has one canvas");
        return false;
    }
    canvasWindow = window;
    if (emscripten_set_canvas_element_size("#canvas", window->clientWidth, window->clientHeight) !=
        EMSCRIPTEN_RESULT_SUCCESS) {
        platformError("the page has no canvas to draw in");
        canvasWindow = nullptr;
        return false;
    }
    return true;
}

void platformDestroyWindow(HWND window)
{
    if (canvasWindow == window)
        canvasWindow = nullptr;
}

void platformShowWindow(HWND, int) {}

void platformRaiseWindow(HWND) {}

void platformFocusWindow(HWND)
{
    pageFocusCanvas();
}

void platformShowCursor(bool visible)
{
    pageShowCursor(visible ? 1 : 0);
}

void platformCaptureMouse(bool)
{
    // The page captures the pointer for the canvas whenever the left
    // button goes down on it, so a drag that leaves the canvas goes on
    // reaching it until the button is let go.
}

void platformPollEvents()
{
    while (!pending.empty() && windowMessageRoom() > 0) {
        const PageEvent& event = pending.front();
        if (event.kind == EventKind::key) {
            const int key = static_cast<int>(event.wParam & 0xFF);
            const bool down = event.message == WM_KEYDOWN || event.message == WM_SYSKEYDOWN;
            const bool press = down && !held[key];
            held[key] = down;
            if (applyEvent(event) && press && event.message == WM_KEYDOWN)
                pageKeyPressed(key);
        } else {
            applyEvent(event);
        }
        pending.pop_front();
    }
    // A hidden page is a minimized window: the program draws nothing while
    // it is (its frame loop sees the window inactive). Asked of the page
    // each time, so that a page hidden before the window was made, or
    // while its events waited, is minimized all the same.
    HWND window = canvasWindow;
    if (window != nullptr && isLiveWindow(window) && window->visible && window->minimized != (pageHidden() != 0))
        setWindowMinimized(window, !window->minimized);
}

int platformChoosePixelFormat(HWND, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (descriptor->iPixelType != PFD_TYPE_RGBA || !(descriptor->dwFlags & PFD_SUPPORT_OPENGL)) {
        platformError("no pixel format: only RGBA pixels drawn by OpenGL are offered");
        return 0;
    }
    return 1;
}

bool platformSetPixelFormat(HWND, int format, const PIXELFORMATDESCRIPTOR*)
{
    return format == 1;
}

void* platformCreateContext(HWND)
{
    if (webgl == 0) {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.majorVersion = 2;
        attributes.minorVersion = 0;
        attributes.alpha = EM_FALSE;
        attributes.depth = EM_TRUE;
        attributes.stencil = EM_FALSE;
        attributes.antialias = EM_FALSE;
        attributes.preserveDrawingBuffer = EM_FALSE;
        webgl = emscripten_webgl_create_context("#canvas", &attributes);
        if (webgl <= 0) {
            platformError("the browser cannot make a WebGL 2 context for the canvas (error %d)",
                          static_cast<int>(webgl));
            webgl = 0;
            return nullptr;
        }
        // A context that cannot be used is not kept for the next attempt.
        if (emscripten_webgl_make_context_current(webgl) != EMSCRIPTEN_RESULT_SUCCESS) {
            platformError("cannot make the WebGL context current");
            emscripten_webgl_destroy_context(webgl);
            webgl = 0;
            return nullptr;
        }
        glGetIntegerv(GL_DEPTH_BITS, &canvasDepthBits);
        if (canvasDepthBits < depthBits) {
            platformError("the browser gave the canvas %d bits of depth, not the %d the lesson draws with",
                          static_cast<int>(canvasDepthBits), depthBits);
            emscripten_webgl_destroy_context(webgl);
            webgl = 0;
            return nullptr;
        }
    }
    WebContext* context = new WebContext{gl11CreateContext()};
    if (canvasDepthBits > depthBits)
        gl11RoundDepth(context->gl11, depthBits);
    // SwiftShader, the browser's renderer without a GPU, takes about 45 us
    // for every change between lines and triangles, and the lesson's
    // outlines alternate with their fills.
    gl11DrawLinesAsTriangles(context->gl11);
    return context;
}

bool platformMakeCurrent(HWND window, void* native)
{
    gl11Flush();
    if (native == nullptr) {
        current = nullptr;
        gl11MakeCurrent(nullptr, 0, 0);
        return true;
    }
    if (emscripten_webgl_make_context_current(webgl) != EMSCRIPTEN_RESULT_SUCCESS) {
        platformError("cannot make the WebGL context current");
        return false;
    }
    current = static_cast<WebContext*>(native);
    // False when the subset's shaders do not build (said once, with the
    // driver's log, which the page shows when the lesson ends).
    return gl11MakeCurrent(current->gl11, window->clientWidth, window->clientHeight);
}

void platformDeleteContext(void* native)
{
    WebContext* context = static_cast<WebContext*>(native);
    if (context == nullptr)
        return;
    if (current == context)
        current = nullptr;
    // The WebGL context stays for the next one; the subset's objects go.
    const bool drawable =
        webgl != 0 && emscripten_webgl_make_context_current(webgl) == EMSCRIPTEN_RESULT_SUCCESS && !pageContextLost();
    gl11DeleteContext(context->gl11, drawable);
    delete context;
}

bool platformSwapBuffers(HWND window)
{
    if (current == nullptr || window != canvasWindow)
        return false;
    if (pageRestoreCount() != restoresSeen) {
        restoresSeen = pageRestoreCount();
        restoreContext();
    }
    // The frame drawn (a minimized window's frame loop draws none, and the
    // canvas keeps the last frame shown).
    gl11Flush();
    pageNextFrame();
    if (pageRestoreCount() != restoresSeen) {
        restoresSeen = pageRestoreCount();
        restoreContext();
    }
    return true;
}
