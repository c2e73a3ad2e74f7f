// Failures of the SDL2 backend's windows, display modes and pixel formats
// say why: the Windows call fails as before, and standard error gets one
// line, "ambrel: " first, with SDL's own reason (or the modes on offer).
// Each case runs in a child process of its own, since SDL's video driver
// is chosen once per process (SDL_VIDEODRIVER); no case needs a display.
#include "platform/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

LRESULT CALLBACK plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND makeWindow(DWORD style)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = plainProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "Check";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "Check", "Check", style, 0, 0, 640, 480, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

PIXELFORMATDESCRIPTOR descriptor(BYTE pixelType, DWORD flags)
{
    PIXELFORMATDESCRIPTOR d = {};
    d.nSize = sizeof d;
    d.nVersion = 1;
    d.dwFlags = flags;
    d.iPixelType = pixelType;
    d.cColorBits = 16;
    d.cDepthBits = 16;
    return d;
}

const DWORD glFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
// PFD_TYPE_COLORINDEX, which the program never asks for.
const BYTE colourIndexPixels = 1;

// Each action returns true when the Windows call failed as it should.
bool createWindowFails()
{
    return makeWindow(WS_OVERLAPPEDWINDOW) == nullptr;
}

bool modeIsRefused()
{
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = 640;
    mode.dmPelsHeight = 480;
    mode.dmBitsPerPel = 16;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_BADMODE;
}

bool setPixelFormatFails()
{
    HWND window = makeWindow(WS_POPUP);
    PIXELFORMATDESCRIPTOR d = descriptor(PFD_TYPE_RGBA, glFlags);
    HDC dc = window != nullptr ? GetDC(window) : nullptr;
    int format = dc != nullptr ? ChoosePixelFormat(dc, &d) : 0;
    return format != 0 && !SetPixelFormat(dc, format, &d);
}

bool colourIndexFormatIsRefused()
{
    HWND window = makeWindow(WS_POPUP);
    PIXELFORMATDESCRIPTOR d = descriptor(colourIndexPixels, glFlags);
    return window != nullptr && ChoosePixelFormat(GetDC(window), &d) == 0;
}

bool contextIsMade()
{
    HWND window = makeWindow(WS_POPUP);
    PIXELFORMATDESCRIPTOR d = descriptor(PFD_TYPE_RGBA, glFlags);
    HDC dc = window != nullptr ? GetDC(window) : nullptr;
    int format = dc != nullptr ? ChoosePixelFormat(dc, &d) : 0;
    HGLRC context = format != 0 && SetPixelFormat(dc, format, &d) ? wglCreateContext(dc) : nullptr;
    bool made = context != nullptr && wglMakeCurrent(dc, context);
    // A success is no failure: it must leave no line either.
    return !made;
}

struct FailureCase {
    const char* name;
    const char* videoDriver;
    bool (*fails)();
    const char* reason; // what the one line says after "ambrel: "; null: no line at all
};

const FailureCase failureCases[] = {
    {"UnknownVideoDriver", "nosuchdriver", createWindowFails, "cannot start SDL's video: nosuchdriver not available"},
    {"ModeNotOffered", "dummy", modeIsRefused, "no display mode of 640 x 480: the display offers 1024 x 768"},
    {"DriverWithoutOpenGl", "dummy", setPixelFormatFails,
     "cannot create the OpenGL window: OpenGL support is either not configured in SDL or not available in "
     "current SDL video driver (dummy) or platform"},
    {"ColourIndexFormat", "offscreen", colourIndexFormatIsRefused,
     "no pixel format: colour-index pixels are not offered, only RGBA"},
};

// In the child: the action with standard error caught in a file, then the
// verdict as the exit code, with what was written when it is wrong.
[[noreturn]] void runInChild(const FailureCase& c)
{
    setenv("SDL_VIDEODRIVER", c.videoDriver, 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::fflush(stderr);
    FILE* caught = std::tmpfile();
    int realError = dup(2);
    dup2(fileno(caught), 2);
    bool failed = c.fails();
    std::fflush(stderr);
    dup2(realError, 2);

    std::string written;
    std::rewind(caught);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, caught) != nullptr)
        written += buffer;
    const std::string expected = c.reason != nullptr ? std::string("ambrel: ") + c.reason + "\n" : "";
    if (failed == (c.reason != nullptr) && written == expected)
        std::_Exit(0);
    std::fprintf(stderr, "the call %s; standard error had:\n%s(end)\n", failed ? "failed" : "succeeded",
                 written.c_str());
    std::_Exit(1);
}

class FailureReasonTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureReasonTest, OneLineWithTheLibrarysReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runInChild(GetParam()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(SdlFailures, FailureReasonTest, testing::ValuesIn(failureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(SdlFailures, AContextMadeOffScreenWritesNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FailureCase success = {"ContextMade", "offscreen", contextIsMade, nullptr};
    EXPECT_EXIT(runInChild(success), testing::ExitedWithCode(0), "");
}

} // namespace
