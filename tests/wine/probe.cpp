// ambrel-probe: reports what Windows itself knows about Ambrel's windows, for
// the checks that drive ambrel.exe under Wine. Wine draws the controls of a
// message box itself, inside one X window, so their texts cannot be read
// from X; this program asks user32 for them instead. It only looks: every
// key press and click in the checks comes from real X events.
//
//   ambrel-probe box CAPTION [TIMEOUT_MS]     a message box with that caption
//   ambrel-probe window TITLE [TIMEOUT_MS]    the render window (class "OpenGL")
//   ambrel-probe display                      the current display mode
//
// It waits up to TIMEOUT_MS (default 10000) for the window to be shown,
// prints one "key: value" line per fact and exits 0, or exits 1 if none
// appeared in time (2 on a usage error).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char dialogClass[] = "#32770";
const char renderClass[] = "OpenGL";
const int pollMilliseconds = 50;

std::string windowText(HWND window)
{
    char text[1024];
    int length = GetWindowTextA(window, text, static_cast<int>(sizeof text));
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

std::string className(HWND window)
{
    char name[256];
    int length = GetClassNameA(window, name, static_cast<int>(sizeof name));
    return std::string(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// Line breaks are printed as \n so that every fact stays on one line.
void printFact(const char* key, const std::string& value)
{
    std::string escaped;
    for (char c : value) {
        if (c == '\n')
            escaped += "\\n";
        else if (c != '\r')
            escaped += c;
    }
    std::printf("%s: %s\n", key, escaped.c_str());
}

// A button's text without its mnemonic marker: "&Yes" is "Yes".
std::string withoutMnemonic(const std::string& text)
{
    std::string plain;
    for (char c : text)
        if (c != '&')
            plain += c;
    return plain;
}

HWND waitForWindow(const char* windowClass, const char* title, int timeoutMilliseconds)
{
    for (int waited = 0;; waited += pollMilliseconds) {
        HWND window = FindWindowA(windowClass, title);
        if (window != nullptr && IsWindowVisible(window))
            return window;
        if (waited >= timeoutMilliseconds)
            return nullptr;
        Sleep(pollMilliseconds);
    }
}

struct BoxContents {
    std::string text;
    std::string buttons;
};

BOOL CALLBACK collectControl(HWND control, LPARAM data)
{
    BoxContents* contents = reinterpret_cast<BoxContents*>(data);
    std::string kind = className(control);
    std::string text = windowText(control);
    if (!IsWindowVisible(control) || text.empty())
        return TRUE;
    if (kind == "Static") {
        contents->text += text;
    } else if (kind == "Button") {
        if (!contents->buttons.empty())
            contents->buttons += ' ';
        contents->buttons += withoutMnemonic(text);
    }
    return TRUE;
}

int reportBox(const char* caption, int timeoutMilliseconds)
{
    HWND box = waitForWindow(dialogClass, caption, timeoutMilliseconds);
    if (box == nullptr) {
        std::fprintf(stderr, "ambrel-probe: no message box \"%s\"\n", caption);
        return 1;
    }
    BoxContents contents;
    EnumChildWindows(box, collectControl, reinterpret_cast<LPARAM>(&contents));
    printFact("caption", windowText(box));
    printFact("text", contents.text);
    printFact("buttons", contents.buttons);
    return 0;
}

int reportWindow(const char* title, int timeoutMilliseconds)
{
    HWND window = waitForWindow(renderClass, title, timeoutMilliseconds);
    if (window == nullptr) {
        std::fprintf(stderr, "ambrel-probe: no window \"%s\"\n", title);
        return 1;
    }
    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    RECT outer;
    RECT client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);

    printFact("title", windowText(window));
    printFact("class", className(window));
    printFact("style", (style & WS_POPUP) != 0 ? "popup" : (style & WS_CAPTION) == WS_CAPTION ? "overlapped" : "other");
    std::printf("window: %ld %ld %ld %ld\n", outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top);
    std::printf("client: %ld %ld\n", client.right - client.left, client.bottom - client.top);
    std::printf("origin: %ld %ld\n", origin.x, origin.y);

    // The close box, for a real click on it: the middle of the run of
    // points on the caption's centre line that the window itself reports
    // as the close button.
    int captionY = static_cast<int>(outer.top) + (static_cast<int>(origin.y - outer.top)) / 2;
    int closeLeft = 0;
    int closeRight = -1;
    for (int x = static_cast<int>(outer.right) - 1; x > outer.right - 80; --x) {
        LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, captionY));
        if (hit == HTCLOSE) {
            if (closeRight < 0)
                closeRight = x;
            closeLeft = x;
        } else if (closeRight >= 0) {
            break;
        }
    }
    if (closeRight >= 0)
        std::printf("closebox: %d %d\n", (closeLeft + closeRight) / 2, captionY);
    return 0;
}

int reportDisplay()
{
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        return 1;
    std::printf("display: %lu %lu %lu\n", mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    int timeoutMilliseconds = argc > 3 ? std::atoi(argv[3]) : 10000;
    int result = 2;
    if (command == "box" && argc > 2)
        result = reportBox(argv[2], timeoutMilliseconds);
    else if (command == "window" && argc > 2)
        result = reportWindow(argv[2], timeoutMilliseconds);
    else if (command == "display")
        result = reportDisplay();
    else
        std::fprintf(stderr, "usage: ambrel-probe box CAPTION [MS] | window TITLE [MS] | display\n");
    std::fflush(stdout);
    return result;
}
