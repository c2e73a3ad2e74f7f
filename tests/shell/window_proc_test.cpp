// windowProc, message by message, on a real render window (so WM_SIZE has
// a context for its projection and DefWindowProcA a window to act on).
#include "tests/shell/shell_support.h"

#include "app/render_window.h"
#include "app/window_proc.h"
#include "platform/gl.h"

namespace {

struct ProcCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    bool activeBefore;
    bool activeAfter;
    std::vector<WPARAM> keysBefore;  // keys down before the message
    std::vector<WPARAM> keysAfter;   // keys down after it
    bool quit;                       // a quit message with code 0 waits afterwards
    std::vector<GLint> viewport;     // afterwards
};

const LPARAM altHeld = 1 << 29; // the context-code bit of a system key
const std::vector<GLint> fullView = {0, 0, 640, 480};

const ProcCase procCases[] = {
    {"ActivatedShown", WM_ACTIVATE, MAKELONG(WA_ACTIVE, 0), 0, 0, false, true, {}, {}, false, fullView},
    {"InactiveButShown", WM_ACTIVATE, MAKELONG(WA_INACTIVE, 0), 0, 0, true, true, {}, {}, false, fullView},
    {"InactiveMinimized", WM_ACTIVATE, MAKELONG(WA_INACTIVE, 1), 0, 0, true, false, {}, {}, false, fullView},
    {"ActiveMinimized", WM_ACTIVATE, MAKELONG(WA_ACTIVE, 1), 0, 0, true, false, {}, {}, false, fullView},
    {"ScreenSaver", WM_SYSCOMMAND, SC_SCREENSAVE, 0, 0, true, true, {}, {}, false, fullView},
    {"MonitorPower", WM_SYSCOMMAND, SC_MONITORPOWER, 2, 0, true, true, {}, {}, false, fullView},
    // Other system commands go to DefWindowProcA, which acts on them.
    {"SysCommandClose", WM_SYSCOMMAND, SC_CLOSE, 0, 0, true, true, {}, {}, true, fullView},
    {"SysCommandMinimize", WM_SYSCOMMAND, SC_MINIMIZE, 0, 0, true, false, {}, {}, false, {0, 0, 0, 1}},
    {"Close", WM_CLOSE, 0, 0, 0, true, true, {}, {}, true, fullView},
    {"KeyDown", WM_KEYDOWN, 'A', 1, 0, true, true, {}, {'A'}, false, fullView},
    {"KeyDownRepeated", WM_KEYDOWN, 'A', 0x40000001, 0, true, true, {'A'}, {'A'}, false, fullView},
    {"KeyUp", WM_KEYUP, 'A', 0xC0000001, 0, true, true, {'A', 'B'}, {'B'}, false, fullView},
    {"KeyDown255", WM_KEYDOWN, 255, 1, 0, true, true, {}, {255}, false, fullView},
    {"KeyDown256", WM_KEYDOWN, 256, 1, 0, true, true, {}, {}, false, fullView},
    {"KeyDownPastAByte", WM_KEYDOWN, 0x100 + 'A', 1, 0, true, true, {}, {}, false, fullView},
    {"KeyUpPastAByte", WM_KEYUP, 0x100 + 'A', 0xC0000001, 0, true, true, {'A'}, {'A'}, false, fullView},
    {"KeyDownHuge", WM_KEYDOWN, ~WPARAM(0), 1, 0, true, true, {}, {}, false, fullView},
    // System keys (with Alt, and F10) never reach the key table.
    {"AltDigitDown", WM_SYSKEYDOWN, '3', altHeld | 1, 0, true, true, {}, {}, false, fullView},
    {"AltDigitUp", WM_SYSKEYUP, '3', altHeld | 0xC0000001, 0, true, true, {'3'}, {'3'}, false, fullView},
    {"F10Down", WM_SYSKEYDOWN, VK_F10, 1, 0, true, true, {}, {}, false, fullView},
    {"AltF4", WM_SYSKEYDOWN, VK_F4, altHeld | 1, 0, true, true, {}, {}, true, fullView},
    {"Size", WM_SIZE, SIZE_RESTORED, MAKELONG(800, 600), 0, true, true, {}, {}, false, {0, 0, 800, 600}},
    {"SizeZero", WM_SIZE, SIZE_MINIMIZED, MAKELONG(0, 0), 0, true, true, {}, {}, false, {0, 0, 0, 1}},
    // Unhandled messages get DefWindowProcA's answer.
    {"NcCreate", WM_NCCREATE, 0, 0, TRUE, true, true, {}, {}, false, fullView},
    {"Char", WM_CHAR, 'a', 1, 0, true, true, {}, {}, false, fullView},
};

class WindowProcTest : public ShellTest, public testing::WithParamInterface<ProcCase> {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(createRenderWindow("Ambrel", 640, 480, 16, false));
    }
};

std::vector<WPARAM> keysDown()
{
    std::vector<WPARAM> keys;
    for (WPARAM key = 0; key < 256; ++key) {
        if (keyDown[key])
            keys.push_back(key);
    }
    return keys;
}

TEST_P(WindowProcTest, HandlesItsMessage)
{
    const ProcCase& c = GetParam();
    active = c.activeBefore;
    for (WPARAM key : c.keysBefore)
        keyDown[key] = true;

    EXPECT_EQ(windowProc(windowHandle, c.message, c.wParam, c.lParam), c.result);

    EXPECT_EQ(active, c.activeAfter);
    EXPECT_EQ(keysDown(), c.keysAfter);
    MSG message{};
    const bool quit = PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && message.message == WM_QUIT;
    EXPECT_EQ(quit, c.quit);
    if (quit) {
        EXPECT_EQ(message.wParam, 0u);
    }
    EXPECT_TRUE(isLiveWindow(windowHandle)) << "the window procedure destroyed the window";
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), c.viewport);
}

INSTANTIATE_TEST_SUITE_P(Messages, WindowProcTest, testing::ValuesIn(procCases),
                         [](const testing::TestParamInfo<ProcCase>& info) { return std::string(info.param.name); });

} // namespace
