// windowProc, message by message, on a real render window (so WM_SIZE has
// a context for its projection and DefWindowProcA a window to act on).
#include "tests/shell/shell_support.h"

#include "app/render_window.h"
#include "app/window_proc.h"
#include "lesson/controller.h"
#include "platform/gl.h"

#include <cstring>

namespace {

struct ProcCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    bool activeBefore;
    bool activeAfter;
    std::vector<WPARAM> keysBefore; // keys down before the message
    std::vector<WPARAM> keysAfter;  // keys down after it
    bool quit;                      // a quit message with code 0 waits afterwards
    std::vector<GLint> viewport;    // afterwards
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
    // System key-downs (with Alt, and F10) never reach the key table; a
    // key that was down before Alt comes up as a system key, and is let go.
    {"AltDigitDown", WM_SYSKEYDOWN, '3', altHeld | 1, 0, true, true, {}, {}, false, fullView},
    {"AltDigitUp", WM_SYSKEYUP, '3', altHeld | 0xC0000001, 0, true, true, {'3', 'B'}, {'B'}, false, fullView},
    {"SysKeyUpPastAByte", WM_SYSKEYUP, 0x100 + 'A', altHeld | 0xC0000001, 0, true, true, {'A'}, {'A'}, false, fullView},
    // The keyboard focus gone, every key is up.
    {"KillFocus", WM_KILLFOCUS, 0, 0, 0, true, true, {VK_LEFT, 'A'}, {}, false, fullView},
    {"SetFocus", WM_SETFOCUS, 0, 0, 0, true, true, {VK_LEFT}, {VK_LEFT}, false, fullView},
    {"F10Down", WM_SYSKEYDOWN, VK_F10, 1, 0, true, true, {}, {}, false, fullView},
    {"AltF4", WM_SYSKEYDOWN, VK_F4, altHeld | 1, 0, true, true, {}, {}, true, fullView},
    {"Size", WM_SIZE, SIZE_RESTORED, MAKELONG(800, 600), 0, true, true, {}, {}, false, {0, 0, 800, 600}},
    {"SizeZero", WM_SIZE, SIZE_MINIMIZED, MAKELONG(0, 0), 0, true, true, {}, {}, false, {0, 0, 0, 1}},
    // Unhandled messages get DefWindowProcA's answer.
    {"NcCreate", WM_NCCREATE, 0, 0, TRUE, true, true, {}, {}, false, fullView},
    {"Char", WM_CHAR, 'a', 1, 0, true, true, {}, {}, false, fullView},
};

class WindowTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(createRenderWindow("Ambrel", 640, 480, 16, false));
    }
};

class WindowProcTest : public WindowTest, public testing::WithParamInterface<ProcCase> {};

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

// --- Taps and drags: messages between two frames, then the frame ---------------------

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

Message down(WPARAM key, bool repeat = false)
{
    return {WM_KEYDOWN, key, repeat ? 0x40000001 : 1};
}

Message up(WPARAM key)
{
    return {WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u)};
}

// Each batch of messages is handled before a frame; a frame sees each
// press of a key, and between two presses a frame sees it up, however
// close together they come.
struct TapCase {
    const char* name;
    std::vector<WPARAM> heldBefore;            // keys seen held by the frame before
    std::vector<std::vector<Message>> batches; // each handled before its frame
    std::vector<std::vector<WPARAM>> seen;     // what each of those frames sees held
    int presses;                               // key-down messages of the first key, seen by the first frame
};

const TapCase tapCases[] = {
    {"Tap", {}, {{down('3'), up('3')}, {}}, {{'3'}, {}}, 1},
    {"TapThenHeld", {}, {{down('3'), up('3'), down('3')}, {}, {}, {}, {up('3')}}, {{'3'}, {}, {'3'}, {'3'}, {}}, 2},
    {"TwoTapsInABatch",
     {},
     {{down(VK_OEM_PERIOD), up(VK_OEM_PERIOD), down(VK_OEM_PERIOD), up(VK_OEM_PERIOD)}, {}, {}, {}},
     {{VK_OEM_PERIOD}, {}, {VK_OEM_PERIOD}, {}},
     2},
    {"ThreeTapsInABatch",
     {},
     {{down(VK_SPACE), up(VK_SPACE), down(VK_SPACE), up(VK_SPACE), down(VK_SPACE), up(VK_SPACE)}, {}, {}, {}, {}, {}},
     {{VK_SPACE}, {}, {VK_SPACE}, {}, {VK_SPACE}, {}},
     3},
    {"TapsAFrameApart",
     {},
     {{down(VK_BACK), up(VK_BACK)}, {down(VK_BACK), up(VK_BACK)}, {}, {}},
     {{VK_BACK}, {}, {VK_BACK}, {}},
     1},
    {"TapsTwoFramesApart",
     {},
     {{down(VK_BACK), up(VK_BACK)}, {}, {down(VK_BACK), up(VK_BACK)}, {}},
     {{VK_BACK}, {}, {VK_BACK}, {}},
     1},
    // A tap behind a waiting one waits its turn, and so does a repeat.
    {"TapBehindAWaitingOne",
     {},
     {{down('R'), up('R'), down('R'), up('R')}, {down('R'), up('R')}, {}, {}, {}, {}},
     {{'R'}, {}, {'R'}, {}, {'R'}, {}},
     2},
    {"RepeatOfAWaitingPress",
     {},
     {{down('R'), up('R'), down('R'), down('R', true)}, {}, {}, {up('R')}},
     {{'R'}, {}, {'R'}, {}},
     3},
    {"Pressed", {}, {{down(VK_LEFT)}}, {{VK_LEFT}}, 1},
    // A key the last frame saw held goes up at once.
    {"ReleasedAfterAFrame", {VK_LEFT}, {{up(VK_LEFT)}}, {{}}, 0},
    {"RepeatThenRelease", {VK_LEFT}, {{down(VK_LEFT, true), down(VK_LEFT, true), up(VK_LEFT)}}, {{}}, 2},
    {"ReleasedAndPressedAgain", {VK_LEFT}, {{up(VK_LEFT), down(VK_LEFT)}, {}, {}}, {{}, {VK_LEFT}, {VK_LEFT}}, 1},
    {"TapBesideAHeldKey", {VK_UP}, {{down('R'), up('R')}, {}}, {{VK_UP, 'R'}, {VK_UP}}, 1},
};

class TapTest : public WindowTest {};

TEST_F(TapTest, EveryCase)
{
    for (const TapCase& c : tapCases) {
        SCOPED_TRACE(c.name);
        forgetKeys();
        for (WPARAM key : c.heldBefore)
            windowProc(windowHandle, WM_KEYDOWN, key, 1);
        settleKeys();
        const WPARAM first = c.batches[0][0].wParam;
        for (size_t frame = 0; frame < c.batches.size(); ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame + 1));
            for (const Message& m : c.batches[frame])
                windowProc(windowHandle, m.message, m.wParam, m.lParam);
            EXPECT_EQ(keysDown(), c.seen[frame]);
            if (frame == 0) {
                EXPECT_EQ(keyPresses[first], c.presses);
            }
            settleKeys();
            EXPECT_EQ(keyPresses[first], 0);
        }
    }
}

// --- Every key that went down comes up --------------------------------------------

// A message, or (message 0) the end of a batch: a frame.
const Message frame = {0, 0, 0};
const LPARAM released = static_cast<LPARAM>(0xC0000001u);
const WPARAM vkLeftWindows = 0x5B;

struct HeldArrowCase {
    const char* name;
    std::vector<Message> sequence; // Left is down and seen by a frame before it
};

const HeldArrowCase heldArrowCases[] = {
    {"Ctrl", {{WM_KEYDOWN, VK_CONTROL, 1}, frame, up(VK_LEFT), frame, up(VK_CONTROL), frame}},
    {"Meta", {{WM_KEYDOWN, vkLeftWindows, 1}, frame, up(VK_LEFT), frame, up(vkLeftWindows), frame}},
    // With Alt down the arrow's release is a system key-up.
    {"Alt",
     {{WM_SYSKEYDOWN, VK_MENU, altHeld | 1},
      frame,
      {WM_SYSKEYUP, VK_LEFT, altHeld | released},
      frame,
      {WM_SYSKEYUP, VK_MENU, released},
      frame}},
    {"AltLetGoFirst",
     {{WM_SYSKEYDOWN, VK_MENU, altHeld | 1}, frame, {WM_KEYUP, VK_MENU, released}, frame, up(VK_LEFT), frame}},
    // The release goes to another window.
    {"FocusLost", {frame, {WM_KILLFOCUS, 0, 0}, frame}},
    {"FocusLostAndBack", {{WM_KILLFOCUS, 0, 0}, frame, {WM_SETFOCUS, 0, 0}, frame}},
    // F1's new window takes the focus before the next frame: the arrow
    // stays held through the switch, and comes up with its key-up.
    {"FocusToANewWindow", {{WM_KILLFOCUS, 0, 0}, {WM_SETFOCUS, 0, 0}, frame, frame, up(VK_LEFT), frame}},
    {"TapWhenTheFocusGoes", {down('3'), {WM_KILLFOCUS, 0, 0}, frame}},
};

class HeldArrowTest : public WindowTest, public testing::WithParamInterface<HeldArrowCase> {};

TEST_P(HeldArrowTest, EndsWithTheModelStill)
{
    forgetKeys();
    viewYaw = 0;
    const auto runFrame = [] {
        updateFrame();
        settleKeys();
    };
    windowProc(windowHandle, WM_KEYDOWN, VK_LEFT, 1);
    runFrame();
    ASSERT_EQ(viewYaw, 1);
    for (const Message& m : GetParam().sequence) {
        if (m.message == 0)
            runFrame();
        else
            windowProc(windowHandle, m.message, m.wParam, m.lParam);
    }
    const int32_t yaw = viewYaw;
    for (int i = 0; i < 3; ++i)
        runFrame();
    EXPECT_EQ(viewYaw, yaw) << "the model still turns";
    EXPECT_EQ(keysDown(), std::vector<WPARAM>{});
}

INSTANTIATE_TEST_SUITE_P(Keys, HeldArrowTest, testing::ValuesIn(heldArrowCases),
                         [](const testing::TestParamInfo<HeldArrowCase>& info) {
                             return std::string(info.param.name);
                         });

struct DragCase {
    const char* name;
    std::vector<Message> messages; // then one frame
    int32_t yaw, pitch;
    bool dragging; // afterwards
};

Message press(int x, int y)
{
    return {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)};
}

Message move(int x, int y, WPARAM buttons = MK_LBUTTON)
{
    return {WM_MOUSEMOVE, buttons, MAKELPARAM(x, y)};
}

Message release(int x, int y)
{
    return {WM_LBUTTONUP, 0, MAKELPARAM(x, y)};
}

const DragCase dragCases[] = {
    // Left turns as the Left arrow does, up as Up does; 2 pixels a degree.
    {"Left", {press(300, 200), move(280, 200), release(280, 200)}, 10, 0, false},
    {"Right", {press(300, 200), move(311, 200)}, -5, 0, true},
    {"Up", {press(300, 200), move(300, 193), move(300, 190)}, 0, 5, true},
    {"Down", {press(300, 200), move(300, 240), release(300, 240)}, 0, -20, false},
    {"Click", {press(300, 200), release(300, 200)}, 0, 0, false},
    {"BackAndForth", {press(300, 200), move(301, 200), move(300, 200), move(299, 200)}, 0, 0, true},
    {"MoveWithoutButton", {move(100, 100, 0), move(300, 300, 0)}, 0, 0, false},
    {"MoveAfterRelease", {press(300, 200), release(300, 200), move(100, 200)}, 0, 0, false},
    // Captured: the pointer may leave the window, past its left and top.
    {"OutsideTheWindow", {press(10, 10), move(-70, -30), release(-70, -30)}, 40, 20, false},
    {"ReleaseElsewhere", {press(300, 200), release(340, 200)}, -20, 0, false},
    // The angles keep the arrows' remainder rule.
    {"FullTurn", {press(30000, 200), move(30000 - 720, 200)}, 0, 0, true},
    {"PastAFullTurn", {press(30000, 200), move(30000 + 722, 200)}, -1, 0, true},
};

class DragTest : public WindowTest {};

TEST_F(DragTest, EveryCase)
{
    for (const DragCase& c : dragCases) {
        SCOPED_TRACE(c.name);
        viewYaw = viewPitch = 0;
        for (const Message& m : c.messages)
            EXPECT_EQ(windowProc(windowHandle, m.message, m.wParam, m.lParam), 0);
        updateFrame();
        EXPECT_EQ(viewYaw, c.yaw);
        EXPECT_EQ(viewPitch, c.pitch);
        EXPECT_EQ(dragging, c.dragging);
        EXPECT_EQ(GetCapture() == windowHandle, c.dragging);
        EXPECT_EQ(headlessMouseCaptured(), c.dragging);
        if (dragging)
            windowProc(windowHandle, WM_LBUTTONUP, 0, 0);
        dragMoveX = dragMoveY = 0;
    }
}

// The capture taken away mid-drag (WM_CAPTURECHANGED) ends the drag where
// it was.
TEST_F(DragTest, LostCaptureEndsTheDrag)
{
    windowProc(windowHandle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 200));
    windowProc(windowHandle, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(290, 200));
    ReleaseCapture();
    windowProc(windowHandle, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 200));
    updateFrame();
    EXPECT_FALSE(dragging);
    EXPECT_EQ(viewYaw, 5);
}

// An odd pixel waits for the next frame's move.
TEST_F(DragTest, OddPixelsCarryOver)
{
    windowProc(windowHandle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 200));
    windowProc(windowHandle, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(299, 200));
    updateFrame();
    EXPECT_EQ(viewYaw, 0);
    windowProc(windowHandle, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(298, 200));
    updateFrame();
    EXPECT_EQ(viewYaw, 1);
}

// The odd pixel of a drag that has ended turns nothing later: not on a new
// drag's first pixel (a click with a pixel of jitter), nor after R.
TEST_F(DragTest, AnEndedDragsOddPixelIsDropped)
{
    windowProc(windowHandle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 200));
    windowProc(windowHandle, WM_LBUTTONUP, 0, MAKELPARAM(301, 200));
    updateFrame();
    windowProc(windowHandle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 200));
    windowProc(windowHandle, WM_LBUTTONUP, 0, MAKELPARAM(301, 200));
    updateFrame();
    EXPECT_EQ(viewYaw, 0);

    windowProc(windowHandle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 200));
    windowProc(windowHandle, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(281, 200));
    updateFrame();
    EXPECT_EQ(viewYaw, 9);
    windowProc(windowHandle, WM_KEYDOWN, 'R', 0);
    updateFrame();
    windowProc(windowHandle, WM_KEYUP, 'R', 0);
    windowProc(windowHandle, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(280, 200));
    updateFrame();
    EXPECT_EQ(viewYaw, 0);
}

// Whole degrees of a drag that no frame has seen yet still turn the view
// when a new drag starts before the frame.
TEST_F(DragTest, ANewDragKeepsTheLastOnesWholeDegrees)
{
    windowProc(windowHandle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 200));
    windowProc(windowHandle, WM_LBUTTONUP, 0, MAKELPARAM(289, 200));
    windowProc(windowHandle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 200));
    updateFrame();
    EXPECT_EQ(viewYaw, 5);
}

} // namespace
