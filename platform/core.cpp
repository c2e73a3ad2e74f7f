// The backend-independent half of our Windows layer: window classes,
// window records, the thread's message queue, the default window
// procedure, module and cursor bookkeeping, and the call trace.
#include "platform/internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// --- Call trace -------------------------------------------------------------

bool tracing = false;
// Lines in call order. tracedCall hands out pointers into these strings, so such a pointer is good
// until the trace next grows or is cleared.
std::vector<std::string> trace;

// One requested failure: `after` calls of that name go through first, the next one fails, and the
// entry is then gone.
struct Failure {
    std::string name;
    int after;
};
std::vector<Failure> failures;

// --- Window classes ----------------------------------------------------------

struct WindowClass {
    bool used;
    // Room for 63 characters and the terminator; RegisterClassA turns longer names away before it
    // copies.
    char name[64];
    HINSTANCE instance;
    WNDPROC proc;
};
const int maxClasses = 16;
// A slot is free while `used` is false. Its index also makes the class's atom, so entries must not
// be moved.
WindowClass classes[maxClasses];

// Registering and unregistering match name and instance together. CreateWindowExA passes
// anyInstance, so there the first slot with the name wins. Names are compared with case.
WindowClass* findClass(const char* name, HINSTANCE instance, bool anyInstance)
{
    for (WindowClass& c : classes) {
        if (c.used && std::strcmp(c.name, name) == 0 && (anyInstance || c.instance == instance))
            return &c;
    }
    return nullptr;
}

// --- Windows and the message queue ------------------------------------------

std::vector<HWND> windows;

// A fixed ring: posting and removing never allocate.
const int queueCapacity = 1024;
// The i-th oldest message is at (queueHead + i) % queueCapacity. With head 1022 and count 4 the
// messages lie in slots 1022, 1023, 0 and 1.
MSG queue[queueCapacity];
int queueHead = 0;
int queueCount = 0;
// Quit is a flag and not a queue entry: it needs no room in the ring, and a second PostQuitMessage
// just replaces the code.
bool quitPosted = false;
int quitCode = 0;

// DestroyWindow clears each of these three when it names the dying window, before the record is
// freed.
HWND focusWindow = nullptr;
HWND activeWindow = nullptr;
HWND captureWindow = nullptr;
// The cursor shows while this is 0 or more. Two hides bring it to -2, and it then takes two shows
// to see it again.
int cursorCount = 0;

// Stand-ins for the module and the stock resources: distinct addresses.
char moduleToken;
char iconToken;
char cursorToken;

// The result is either a literal or the caller's own buffer, so the buffer must outlive the use of
// the text.
const char* handleText(const void* p, char* buffer, size_t size)
{
    if (p == nullptr)
        return "NULL";
    std::snprintf(buffer, size, "%p", p);
    return buffer;
}

// Closes the gaps in place and keeps the order. `kept` cannot pass `i`, so a write does not land
// on an unread message. For A, B, A with A's window going, B moves to the head and the count
// becomes 1.
void dropMessagesFor(HWND window)
{
    int kept = 0;
    for (int i = 0; i < queueCount; ++i) {
        const MSG& m = queue[(queueHead + i) % queueCapacity];
        if (m.hwnd != window)
            queue[(queueHead + kept++) % queueCapacity] = m;
    }
    queueCount = kept;
}

// Keep a new handle in its list; false, with the reason said, when there
// is no memory for it: the call that made the handle then fails, as it
// would on Windows, rather than ending the program.
template <typename Handle> bool keepHandle(std::vector<Handle>& list, Handle handle, const char* what)
{
    try {
        list.push_back(handle);
        return true;
    } catch (const std::bad_alloc&) {
        platformError("not enough memory for the list of %s", what);
        return false;
    }
}

// The window must be live, since its minimized flag is read. activeWindow changes before the
// messages go out, so a handler that asks for the same activation again returns at the first test.
void activate(HWND window)
{
    if (activeWindow == window)
        return;
    activeWindow = window;
    sendWindowMessage(window, WM_ACTIVATEAPP, TRUE, 0);
    sendWindowMessage(window, WM_ACTIVATE, MAKELONG(WA_ACTIVE, window->minimized ? 1 : 0), 0);
}

// The new focus is stored first, then the old window is told who gains it and the new one who lost
// it. A null window just takes the focus away, with no WM_SETFOCUS.
void focus(HWND window)
{
    if (focusWindow == window)
        return;
    HWND previous = focusWindow;
    focusWindow = window;
    if (previous != nullptr && isLiveWindow(previous))
        sendWindowMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window != nullptr)
        sendWindowMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

} // namespace

// --- Trace -------------------------------------------------------------------

void setCallTracing(bool on)
{
    // Turning tracing off keeps the lines recorded so far; clearTracedCalls drops them.
    tracing = on;
}

void traceCall(const char* format, ...)
{
    if (!tracing)
        return;
    // vsnprintf cuts a longer line at 1023 characters and still terminates it.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    trace.emplace_back(line);
}

int tracedCallCount()
{
    return static_cast<int>(trace.size());
}

// Index 0 is the oldest line. Null past the end lets a caller walk the trace without asking for
// the count.
const char* tracedCall(int index)
{
    if (index < 0 || index >= static_cast<int>(trace.size()))
        return nullptr;
    return trace[static_cast<size_t>(index)].c_str();
}

void clearTracedCalls()
{
    trace.clear();
}

// With `after` 0 the next call fails; with 2 two calls pass and the third fails. Two entries for
// one name with 0 fail the next two calls, one each.
void failCall(const char* name, int after)
{
    failures.push_back({name, after});
}

void clearCallFailures()
{
    failures.clear();
}

// Asking changes the list, so an API function asks once per call under its own name; a second
// question would use up another count.
bool injectedFailure(const char* name)
{
    for (size_t i = 0; i < failures.size(); ++i) {
        if (failures[i].name != name)
            continue;
        if (failures[i].after > 0) {
            // The first entry of the name decides alone. Later entries for it do not count down
            // until this one has been spent.
            --failures[i].after;
            return false;
        }
        failures.erase(failures.begin() + static_cast<long>(i));
        return true;
    }
    return false;
}

// --- For backends ------------------------------------------------------------

bool postWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Windows keeps no backlog of pointer moves: a move still waiting takes
    // the place and buttons of the newer one.
    if (message == WM_MOUSEMOVE && queueCount > 0) {
        // Looking at just the newest entry keeps moves in order with other input: in move, button,
        // move the last is not merged across the button. Merging comes before the full test, so it
        // works in a full queue too.
        MSG& last = queue[(queueHead + queueCount - 1) % queueCapacity];
        if (last.message == WM_MOUSEMOVE && last.hwnd == window) {
            last.wParam = wParam;
            last.lParam = lParam;
            return true;
        }
    }
    if (queueCount == queueCapacity)
        return false; // as a full Windows queue does, the message is lost
    // The first free slot, one past the newest message.
    MSG& m = queue[(queueHead + queueCount) % queueCapacity];
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    // Time and screen position are not recorded, so a handler has to take what it needs from
    // wParam and lParam.
    m.time = 0;
    m.pt.x = 0;
    m.pt.y = 0;
    ++queueCount;
    return true;
}

// How many more messages are sure to be accepted. A merged pointer move takes none of this room.
int windowMessageRoom()
{
    return queueCapacity - queueCount;
}

HWND keyboardFocusWindow()
{
    return focusWindow != nullptr && isLiveWindow(focusWindow) ? focusWindow : nullptr;
}

// Calls the procedure at once, on the caller's stack and past the queue, so the handler may send
// more messages or destroy the window before this returns. The list is searched before
// window->proc is read, so a handle no longer listed yields 0.
LRESULT sendWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window == nullptr || !isLiveWindow(window) || window->proc == nullptr)
        return 0;
    return window->proc(window, message, wParam, lParam);
}

// Indices follow creation order and close up when a window is destroyed: after window 0 goes, the
// former window 1 is window 0. A loop that destroys windows must allow for that.
HWND liveWindow(int index)
{
    if (index < 0 || index >= static_cast<int>(windows.size()))
        return nullptr;
    return windows[static_cast<size_t>(index)];
}

// Compares addresses and does not read through the handle, which lets callers test one whose
// record may be gone.
bool isLiveWindow(HWND window)
{
    for (HWND w : windows) {
        if (w == window)
            return true;
    }
    return false;
}

// Does nothing when the state is unchanged, so a request and a later report of the same change
// send one set of messages.
void setWindowMinimized(HWND window, bool minimized)
{
    if (!isLiveWindow(window) || window->minimized == minimized)
        return;
    // Set before the messages, so handlers already see the new state.
    window->minimized = minimized;
    if (minimized) {
        sendWindowMessage(window, WM_ACTIVATE, MAKELONG(WA_INACTIVE, 1), 0);
        // Handlers get size 0 by 0, but the stored client size stays as it was; the restore branch
        // sends that size back.
        sendWindowMessage(window, WM_SIZE, SIZE_MINIMIZED, MAKELONG(0, 0));
    } else {
        sendWindowMessage(window, WM_ACTIVATE, MAKELONG(WA_ACTIVE, 0), 0);
        sendWindowMessage(window, WM_SIZE, SIZE_RESTORED, MAKELONG(window->clientWidth, window->clientHeight));
    }
}

// Records a size and tells the window; it does not ask the backend to resize. With a sizing frame
// and caption, a 640 by 480 client area gives an outer size of 656 by 519. WM_SIZE goes out even
// if nothing changed.
void setWindowClientSize(HWND window, int width, int height)
{
    if (!isLiveWindow(window))
        return;
    RECT insets = windowFrameInsets(window->style, window->exStyle);
    window->clientWidth = width;
    window->clientHeight = height;
    window->width = width + insets.left + insets.right;
    window->height = height + insets.top + insets.bottom;
    sendWindowMessage(window, WM_SIZE, SIZE_RESTORED, MAKELONG(width, height));
}

RECT windowFrameInsets(DWORD style, DWORD)
{
    // The classic metrics of a sizing frame with a caption: an 8-pixel border
    // and a 23-pixel caption bar. A popup has no frame.
    RECT insets = {0, 0, 0, 0};
    LONG border = 0;
    if (style & WS_THICKFRAME)
        border = 8;
    else if (style & (WS_BORDER | WS_DLGFRAME))
        border = 3;
    insets.left = insets.right = insets.bottom = border;
    insets.top = border;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set for a bar; a bare
    // border gets none. The top inset is 8 + 23 = 31 with a sizing frame and 3 + 23 = 26 without.
    if ((style & WS_CAPTION) == WS_CAPTION)
        insets.top += 23;
    return insets;
}

// The mask drops the icon and default-button flags first, so MB_YESNO | MB_ICONQUESTION still
// answers IDNO.
int messageBoxEscapeAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_YESNO: return IDNO;
    case MB_OKCANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

// --- KERNEL32 ----------------------------------------------------------------

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    // A null name means the program itself, whose handle is just the token's address. A named
    // module is not found.
    HMODULE result = moduleName == nullptr ? reinterpret_cast<HMODULE>(&moduleToken) : nullptr;
    traceCall("GetModuleHandleA(%s) = %s", moduleName ? moduleName : "NULL", result ? "module" : "NULL");
    return result;
}

// --- USER32: resources, cursor, message boxes, display --------------------------

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name)
{
    // These names are small resource numbers held in a pointer, so they are compared as pointers
    // and traced as numbers; reading one as text would touch a bad address. Both icons share one
    // handle.
    bool stock = instance == nullptr && (name == IDI_WINLOGO || name == IDI_APPLICATION);
    traceCall("LoadIconA(%s, %u)", instance ? "module" : "NULL",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
    return stock ? reinterpret_cast<HICON>(&iconToken) : nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    bool stock = instance == nullptr && name == IDC_ARROW;
    traceCall("LoadCursorA(%s, %u)", instance ? "module" : "NULL",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
    return stock ? reinterpret_cast<HCURSOR>(&cursorToken) : nullptr;
}

int WINAPI ShowCursor(BOOL show)
{
    cursorCount += show ? 1 : -1;
    traceCall("ShowCursor(%s) = %d", show ? "TRUE" : "FALSE", cursorCount);
    // The backend is told the resulting state on every call, even when it has not changed.
    platformShowCursor(cursorCount >= 0);
    return cursorCount;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // Blocks until answered, so the trace line follows anything traced while the box was up. A
    // null caption shows as "Error" but is traced as empty text.
    int answer = platformMessageBox(text ? text : "", caption ? caption : "Error", type);
    char buffer[32];
    traceCall("MessageBoxA(%s, \"%s\", \"%s\", 0x%x) = %d", handleText(owner, buffer, sizeof buffer), text ? text : "",
              caption ? caption : "", type, answer);
    return answer;
}

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    LONG result;
    // An injected failure skips the backend, so the display mode is left alone.
    if (injectedFailure("ChangeDisplaySettingsA"))
        result = DISP_CHANGE_FAILED;
    else
        result = platformChangeDisplay(mode, flags);
    if (mode == nullptr)
        traceCall("ChangeDisplaySettingsA(NULL, %u) = %d", flags, result);
    else
        traceCall("ChangeDisplaySettingsA({size %u, fields 0x%x, %ux%u, %u bits}, %u) = %d", mode->dmSize,
                  mode->dmFields, mode->dmPelsWidth, mode->dmPelsHeight, mode->dmBitsPerPel, flags, result);
    return result;
}

// --- USER32: classes ---------------------------------------------------------

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass)
{
    // Stays 0, the failure result, for a null or overlong name, a duplicate within the instance,
    // an injected failure or a full table.
    ATOM atom = 0;
    if (windowClass != nullptr && windowClass->lpszClassName != nullptr && !injectedFailure("RegisterClassA") &&
        std::strlen(windowClass->lpszClassName) < sizeof classes[0].name &&
        findClass(windowClass->lpszClassName, windowClass->hInstance, false) == nullptr) {
        for (int i = 0; i < maxClasses; ++i) {
            WindowClass& c = classes[i];
            if (c.used)
                continue;
            c.used = true;
            std::strcpy(c.name, windowClass->lpszClassName);
            c.instance = windowClass->hInstance;
            c.proc = windowClass->lpfnWndProc;
            // Slot 3 gives atom 0xC003. A slot freed by UnregisterClassA gives the same atom to
            // its next class.
            atom = static_cast<ATOM>(0xC000 + i);
            break;
        }
    }
    if (windowClass != nullptr)
        traceCall("RegisterClassA({style 0x%x, \"%s\", icon %s, cursor %s, brush %s, menu %s}) = 0x%x",
                  windowClass->style, windowClass->lpszClassName ? windowClass->lpszClassName : "",
                  windowClass->hIcon ? "set" : "NULL", windowClass->hCursor ? "set" : "NULL",
                  windowClass->hbrBackground ? "set" : "NULL", windowClass->lpszMenuName ? "set" : "NULL", atom);
    return atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    BOOL result = FALSE;
    WindowClass* c = className ? findClass(className, instance, false) : nullptr;
    if (c != nullptr && !injectedFailure("UnregisterClassA")) {
        // Matched by name alone: a live window of a class with the same name under another
        // instance also keeps this class registered.
        bool inUse = false;
        for (HWND w : windows)
            inUse = inUse || std::strcmp(w->className, c->name) == 0;
        if (!inUse) {
            c->used = false;
            result = TRUE;
        }
    }
    traceCall("UnregisterClassA(\"%s\", %s) = %s", className ? className : "", instance ? "module" : "NULL",
              result ? "TRUE" : "FALSE");
    return result;
}

// --- USER32: windows ----------------------------------------------------------

BOOL WINAPI AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle)
{
    if (rect == nullptr)
        return FALSE;
    // Grows a client rectangle outward to the whole window: {0, 0, 640, 480} with a sizing frame
    // and caption becomes {-8, -31, 648, 488}.
    RECT insets = windowFrameInsets(style, exStyle);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    traceCall("AdjustWindowRectEx(0x%x, 0x%x) = {%d, %d, %d, %d}", style, exStyle, rect->left, rect->top, rect->right,
              rect->bottom);
    return TRUE;
}

// Builds in stages: the record, the native window, the entry in the list, then the creation
// messages. Each failure undoes the stages before it, so the caller gets a finished window or
// null.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND, HMENU, HINSTANCE instance, LPVOID)
{
    HWND window = nullptr;
    WindowClass* c = className ? findClass(className, instance, true) : nullptr;
    bool allowed = c != nullptr && !injectedFailure("CreateWindowExA");
    if (allowed && (window = new (std::nothrow) HWND__()) == nullptr)
        platformError("not enough memory for a window");
    if (window != nullptr) {
        std::snprintf(window->className, sizeof window->className, "%s", className);
        std::snprintf(window->title, sizeof window->title, "%s", windowName ? windowName : "");
        window->proc = c->proc;
        window->style = style;
        window->exStyle = exStyle;
        window->x = x;
        window->y = y;
        window->width = width;
        window->height = height;
        RECT insets = windowFrameInsets(style, exStyle);
        // The size asked for is the outer one, frame included: 656 by 519 leaves 640 by 480. A
        // width of 10 inside a 16-pixel frame would give -6, hence the clamp to 0.
        window->clientWidth = width - insets.left - insets.right;
        window->clientHeight = height - insets.top - insets.bottom;
        if (window->clientWidth < 0)
            window->clientWidth = 0;
        if (window->clientHeight < 0)
            window->clientHeight = 0;
        // The device context lives inside the window record and points back to it, so the HDC
        // functions can find the window. It ends with the window.
        window->dc.window = window;
        if (!platformCreateWindow(window)) {
            delete window;
            window = nullptr;
        } else if (!keepHandle(windows, window, "windows")) {
            platformDestroyWindow(window);
            delete window;
            window = nullptr;
        } else {
            // The window must be in the list by now, or sendWindowMessage would answer 0 and
            // creation would fail. A 0 from WM_NCCREATE refuses the window before WM_CREATE is
            // sent; -1 from WM_CREATE refuses it afterwards.
            if (sendWindowMessage(window, WM_NCCREATE, 0, 0) == 0 || sendWindowMessage(window, WM_CREATE, 0, 0) == -1) {
                // The window is already listed and has handled messages, so it goes through the
                // full teardown, WM_DESTROY included.
                DestroyWindow(window);
                window = nullptr;
            } else {
                sendWindowMessage(window, WM_SIZE, SIZE_RESTORED, MAKELONG(window->clientWidth, window->clientHeight));
                // The position sent is that of the client area: a window at 100, 100 with a sizing
                // frame and caption reports 108, 131.
                sendWindowMessage(window, WM_MOVE, 0, MAKELONG(x + insets.left, y + insets.top));
            }
        }
    }
    traceCall("CreateWindowExA(0x%x, \"%s\", \"%s\", 0x%x, %d, %d, %d, %d) = %s", exStyle, className ? className : "",
              windowName ? windowName : "", style, x, y, width, height, window ? "window" : "NULL");
    return window;
}

// The farewell messages are sent while the window is still in the list, because sendWindowMessage
// skips an unlisted one. Unlisting and freeing come last.
BOOL WINAPI DestroyWindow(HWND window)
{
    BOOL result = FALSE;
    if (window != nullptr && isLiveWindow(window) && !injectedFailure("DestroyWindow")) {
        if (activeWindow == window) {
            sendWindowMessage(window, WM_ACTIVATE, MAKELONG(WA_INACTIVE, window->minimized ? 1 : 0), 0);
            sendWindowMessage(window, WM_ACTIVATEAPP, FALSE, 0);
            activeWindow = nullptr;
        }
        if (focusWindow == window) {
            sendWindowMessage(window, WM_KILLFOCUS, 0, 0);
            focusWindow = nullptr;
        }
        if (captureWindow == window) {
            // Cleared before the message, so GetCapture inside the handler already returns null.
            captureWindow = nullptr;
            platformCaptureMouse(false);
            sendWindowMessage(window, WM_CAPTURECHANGED, 0, 0);
        }
        if (window->visible)
            sendWindowMessage(window, WM_SHOWWINDOW, FALSE, 0);
        sendWindowMessage(window, WM_DESTROY, 0, 0);
        sendWindowMessage(window, WM_NCDESTROY, 0, 0);
        // The native window outlasts WM_DESTROY and WM_NCDESTROY, so their handlers can still
        // release a context or the device context.
        platformDestroyWindow(window);
        // Comes after the last handler has run, so messages posted during teardown go too and no
        // queued entry keeps the freed handle.
        dropMessagesFor(window);
        for (size_t i = 0; i < windows.size(); ++i) {
            if (windows[i] == window) {
                windows.erase(windows.begin() + static_cast<long>(i));
                break;
            }
        }
        delete window;
        result = TRUE;
    }
    traceCall("DestroyWindow(%s) = %s", window ? "window" : "NULL", result ? "TRUE" : "FALSE");
    return result;
}

BOOL WINAPI ShowWindow(HWND window, int command)
{
    if (window == nullptr || !isLiveWindow(window)) {
        traceCall("ShowWindow(%s, %d) = FALSE", window ? "stale" : "NULL", command);
        return FALSE;
    }
    // Read before the switch: the result tells whether the window was visible before this call,
    // not whether the call worked.
    BOOL wasVisible = window->visible ? TRUE : FALSE;
    traceCall("ShowWindow(window, %d) = %s", command, wasVisible ? "TRUE" : "FALSE");
    switch (command) {
    case SW_HIDE:
        if (window->visible) {
            window->visible = false;
            platformShowWindow(window, command);
            sendWindowMessage(window, WM_SHOWWINDOW, FALSE, 0);
        }
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        platformShowWindow(window, command);
        // If the backend has already reported the change during the call above, this finds the
        // flag set and sends nothing more.
        setWindowMinimized(window, true);
        break;
    case SW_RESTORE:
        platformShowWindow(window, command);
        setWindowMinimized(window, false);
        break;
    default:
        // The first show sends its visibility, activation and focus messages before ShowWindow
        // returns, so the program must be ready for them. On a visible window these commands do
        // nothing.
        if (!window->visible) {
            window->visible = true;
            sendWindowMessage(window, WM_SHOWWINDOW, TRUE, 0);
            platformShowWindow(window, command);
            activate(window);
            focus(window);
        }
        break;
    }
    return wasVisible;
}

// Raises and activates the window but leaves the keyboard focus where it is; SetFocus moves that.
BOOL WINAPI SetForegroundWindow(HWND window)
{
    BOOL result = FALSE;
    if (window != nullptr && isLiveWindow(window)) {
        platformRaiseWindow(window);
        activate(window);
        result = TRUE;
    }
    traceCall("SetForegroundWindow(%s) = %s", window ? "window" : "NULL", result ? "TRUE" : "FALSE");
    return result;
}

HWND WINAPI SetFocus(HWND window)
{
    HWND previous = focusWindow;
    // A stale handle leaves the focus as it was, while null is a valid request to take it away.
    if (window != nullptr && !isLiveWindow(window)) {
        traceCall("SetFocus(stale) = NULL");
        return nullptr;
    }
    if (window != nullptr)
        platformFocusWindow(window);
    focus(window);
    traceCall("SetFocus(%s) = %s", window ? "window" : "NULL", previous ? "window" : "NULL");
    return previous;
}

HWND WINAPI SetCapture(HWND window)
{
    HWND previous = captureWindow;
    // Capturing again for the same window sends nothing. Otherwise the new owner is stored first,
    // and the old one then learns in lParam who took the mouse.
    if (window != nullptr && isLiveWindow(window) && window != captureWindow) {
        captureWindow = window;
        platformCaptureMouse(true);
        if (previous != nullptr && isLiveWindow(previous))
            sendWindowMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    }
    traceCall("SetCapture(%s) = %s", window ? "window" : "NULL", previous ? "window" : "NULL");
    return previous;
}

BOOL WINAPI ReleaseCapture()
{
    HWND previous = captureWindow;
    // Cleared before the message, so a handler that calls ReleaseCapture in reply to
    // WM_CAPTURECHANGED finds no owner and the exchange stops there.
    captureWindow = nullptr;
    platformCaptureMouse(false);
    if (previous != nullptr && isLiveWindow(previous))
        sendWindowMessage(previous, WM_CAPTURECHANGED, 0, 0);
    traceCall("ReleaseCapture() = TRUE");
    return TRUE;
}

HWND WINAPI GetCapture()
{
    return captureWindow;
}

// --- USER32: messages ---------------------------------------------------------

BOOL WINAPI PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    // Gives the backend its turn to post input before the queue is searched. A program that stops
    // peeking gets no such turn from here.
    platformPollEvents();
    for (int i = 0; i < queueCount; ++i) {
        int slot = (queueHead + i) % queueCapacity;
        const MSG& m = queue[slot];
        bool windowMatches = window == nullptr || m.hwnd == window;
        // Two zeros mean no filter; otherwise both ends of the range are included.
        bool rangeMatches = (filterMin == 0 && filterMax == 0) || (m.message >= filterMin && m.message <= filterMax);
        if (!windowMatches || !rangeMatches)
            continue;
        *message = m;
        if (removeFlags & PM_REMOVE) {
            // Closes the gap from the front: older messages move up one slot and the head follows.
            // With head 5 and i = 2, slot 7 takes slot 6, slot 6 takes slot 5, and the head
            // becomes 6. Taking the oldest moves nothing.
            for (int j = i; j > 0; --j)
                queue[(queueHead + j) % queueCapacity] = queue[(queueHead + j - 1) % queueCapacity];
            queueHead = (queueHead + 1) % queueCapacity;
            --queueCount;
        }
        return TRUE;
    }
    // The quit message comes only once the queue holds nothing else.
    if (quitPosted && window == nullptr) {
        std::memset(message, 0, sizeof *message);
        message->message = WM_QUIT;
        message->wParam = static_cast<WPARAM>(quitCode);
        // A peek without PM_REMOVE leaves the quit pending, so the next peek sees it again.
        if (removeFlags & PM_REMOVE)
            quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* message)
{
    // Character messages are not made: nothing in this program reads them.
    if (message == nullptr)
        return FALSE;
    UINT m = message->message;
    return (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) ? TRUE : FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message)
{
    // WM_QUIT carries no window, so dispatching it does nothing; the message loop has to test for
    // it.
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    return sendWindowMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

void WINAPI PostQuitMessage(int exitCode)
{
    quitPosted = true;
    quitCode = exitCode;
    traceCall("PostQuitMessage(%d)", exitCode);
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Must not be 0: CreateWindowExA takes that as a refusal, so a procedure that passes this
    // message on depends on it.
    case WM_NCCREATE: return TRUE;
    // A program that wants to ask before closing must handle WM_CLOSE and not pass it on to here.
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 (context code, bit 29, set) asks the window to close.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            sendWindowMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // Windows keeps the low four bits of the command for its own use, so they are masked off
        // before comparing.
        switch (wParam & 0xFFF0) {
        // Sent to the window's procedure and not acted on here, so Alt+F4 and the system menu's
        // close both reach the program's own WM_CLOSE handling.
        case SC_CLOSE: sendWindowMessage(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        }
        return 0;
    }
    return 0;
}

// --- GDI32 / OPENGL32: device contexts, pixel formats, contexts ----------------

HDC WINAPI GetDC(HWND window)
{
    // Every successful call returns the same context embedded in the window. Nothing is counted,
    // and ReleaseDC just checks that the pair belongs together.
    HDC dc = nullptr;
    if (window != nullptr && isLiveWindow(window) && !injectedFailure("GetDC"))
        dc = &window->dc;
    traceCall("GetDC(%s) = %s", window ? "window" : "NULL", dc ? "dc" : "NULL");
    return dc;
}

int WINAPI ReleaseDC(HWND window, HDC dc)
{
    int result = 0;
    if (window != nullptr && isLiveWindow(window) && dc == &window->dc && !injectedFailure("ReleaseDC"))
        result = 1;
    traceCall("ReleaseDC(%s, %s) = %d", window ? "window" : "NULL", dc ? "dc" : "NULL", result);
    return result;
}

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor)
{
    int format = 0;
    if (dc != nullptr && descriptor != nullptr && isLiveWindow(dc->window) && !injectedFailure("ChoosePixelFormat"))
        format = platformChoosePixelFormat(dc->window, descriptor);
    if (descriptor != nullptr)
        traceCall(
            "ChoosePixelFormat(dc, {size %u, version %u, flags 0x%x, type %u, colour %u, alpha %u, accum %u, "
            "depth %u, stencil %u, aux %u, layer %u}) = %d",
            descriptor->nSize, descriptor->nVersion, descriptor->dwFlags, descriptor->iPixelType,
            descriptor->cColorBits, descriptor->cAlphaBits, descriptor->cAccumBits, descriptor->cDepthBits,
            descriptor->cStencilBits, descriptor->cAuxBuffers, descriptor->iLayerType, format);
    return format;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor)
{
    BOOL result = FALSE;
    // A window's pixel format can be set once.
    if (dc != nullptr && isLiveWindow(dc->window) && format > 0 && dc->window->pixelFormat == 0 &&
        !injectedFailure("SetPixelFormat") && platformSetPixelFormat(dc->window, format, descriptor)) {
        // Stored after the backend accepts, so a failed attempt can be repeated. Contexts and
        // buffer swaps are refused while this is 0.
        dc->window->pixelFormat = format;
        if (descriptor != nullptr)
            dc->window->pixelFormatDescriptor = *descriptor;
        result = TRUE;
    }
    traceCall("SetPixelFormat(%s, %d) = %s", dc ? "dc" : "NULL", format, result ? "TRUE" : "FALSE");
    return result;
}

namespace {
HGLRC currentContext = nullptr;
// Every context made and not yet deleted. A failed wglDeleteContext leaves
// its context here, still the process's, as Windows keeps it until the
// process ends; deleteLiveContexts ends them all.
std::vector<HGLRC> liveContexts;
} // namespace

HGLRC WINAPI wglCreateContext(HDC dc)
{
    HGLRC context = nullptr;
    if (dc != nullptr && isLiveWindow(dc->window) && dc->window->pixelFormat != 0 &&
        !injectedFailure("wglCreateContext")) {
        // The native context comes first, then its record, then the list entry. If either later
        // stage fails, `context` is null while `native` is not, and the last test releases the
        // native one.
        void* native = platformCreateContext(dc->window);
        if (native != nullptr)
            context = new (std::nothrow) HGLRC__();
        if (context != nullptr) {
            context->window = dc->window;
            context->native = native;
        }
        if (context != nullptr && !keepHandle(liveContexts, context, "rendering contexts")) {
            delete context;
            context = nullptr;
        }
        if (native != nullptr && context == nullptr) {
            platformError("not enough memory for a rendering context");
            platformDeleteContext(native);
        }
    }
    traceCall("wglCreateContext(%s) = %s", dc ? "dc" : "NULL", context ? "context" : "NULL");
    return context;
}

BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context)
{
    BOOL result = FALSE;
    if (!injectedFailure("wglMakeCurrent")) {
        // A null context means release, and then dc is not looked at.
        if (context == nullptr) {
            result = platformMakeCurrent(nullptr, nullptr) ? TRUE : FALSE;
            if (result)
                currentContext = nullptr;
        } else if (dc != nullptr && isLiveWindow(dc->window) && dc->window->pixelFormat != 0) {
            result = platformMakeCurrent(dc->window, context->native) ? TRUE : FALSE;
            // Follows the backend's answer: after a failed switch the earlier context is still
            // recorded as current.
            if (result)
                currentContext = context;
        }
    }
    traceCall("wglMakeCurrent(%s, %s) = %s", dc ? "dc" : "NULL", context ? "context" : "NULL",
              result ? "TRUE" : "FALSE");
    return result;
}

BOOL WINAPI wglDeleteContext(HGLRC context)
{
    BOOL result = FALSE;
    if (context != nullptr && !injectedFailure("wglDeleteContext")) {
        // A current context is released before it is deleted, so neither the backend nor
        // currentContext keeps hold of a deleted one.
        if (currentContext == context) {
            platformMakeCurrent(nullptr, nullptr);
            currentContext = nullptr;
        }
        platformDeleteContext(context->native);
        std::erase(liveContexts, context);
        delete context;
        result = TRUE;
    }
    traceCall("wglDeleteContext(%s) = %s", context ? "context" : "NULL", result ? "TRUE" : "FALSE");
    return result;
}

// Ends the contexts directly, with no trace lines and no injected failures. Handles held elsewhere
// are dead afterwards, so they must not be passed to wglDeleteContext.
void deleteLiveContexts()
{
    if (currentContext != nullptr)
        platformMakeCurrent(nullptr, nullptr);
    currentContext = nullptr;
    for (HGLRC context : liveContexts) {
        platformDeleteContext(context->native);
        delete context;
    }
    liveContexts.clear();
}

BOOL WINAPI SwapBuffers(HDC dc)
{
    // Swaps happen once a frame: they are not traced, so a long run does not
    // grow the trace.
    if (dc == nullptr || !isLiveWindow(dc->window) || dc->window->pixelFormat == 0)
        return FALSE;
    return platformSwapBuffers(dc->window) ? TRUE : FALSE;
}
