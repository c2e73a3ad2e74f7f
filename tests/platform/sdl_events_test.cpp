// The SDL2 backend's events, on SDL's off-screen video driver: a real render
// window of the program, SDL events pushed into SDL's queue as the X11
// driver would queue them, and the window messages that reach the program's
// window procedure and key table. Also a message box that cannot be shown.
#include "app/render_window.h"
#include "app/window_proc.h"
#include "lesson/controller.h"
#include "lesson/pace.h"
#include "platform/headless/offscreen_gl.h"
#include "platform/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Off-screen windows, and no X server for a message box to reach.
class OffscreenVideo : public testing::Environment {
public:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // SDL unloads libEGL when its video quits, and Mesa's EGL vendor
        // library and its DRI driver go with it; what they still held is
        // then reported by LeakSanitizer with no module to suppress it by.
        // The off-screen GL's display, once opened, stays open for the
        // process, and with it libEGL and the driver stay loaded, like
        // every other library, to the end.
        OffscreenContext* gl = createOffscreenContext();
        ASSERT_NE(gl, nullptr) << "no off-screen GL to keep Mesa's EGL loaded with";
        destroyOffscreenContext(gl);
    }
};
[[maybe_unused]] const testing::Environment* const offscreenVideo =
    testing::AddGlobalTestEnvironment(new OffscreenVideo);

struct Key {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    WPARAM virtualKey;
};

const Key leftKey = {SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT};
const Key upKey = {SDL_SCANCODE_UP, SDLK_UP, VK_UP};
const Key rightKey = {SDL_SCANCODE_RIGHT, SDLK_RIGHT, VK_RIGHT};
const Key rKey = {SDL_SCANCODE_R, SDLK_r, 'R'};
const Key digitKeys[9] = {{SDL_SCANCODE_1, SDLK_1, '1'}, {SDL_SCANCODE_2, SDLK_2, '2'}, {SDL_SCANCODE_3, SDLK_3, '3'},
                          {SDL_SCANCODE_4, SDLK_4, '4'}, {SDL_SCANCODE_5, SDLK_5, '5'}, {SDL_SCANCODE_6, SDLK_6, '6'},
                          {SDL_SCANCODE_7, SDLK_7, '7'}, {SDL_SCANCODE_8, SDLK_8, '8'}, {SDL_SCANCODE_9, SDLK_9, '9'}};

// What the queue handed to the window procedure.
struct Delivered {
    int keyDowns = 0; // first key-downs, not auto-repeats
    int repeats = 0;
    int keyUps = 0;
    bool quit = false; // the quit message came, after every other message
};

class SdlEventsTest : public testing::Test {
public:
    void SetUp() override
    {
        forgetKeys();
        active = true;
        ASSERT_TRUE(createRenderWindow("Ambrel", 640, 480, 16, false));
        windowId = SDL_GetWindowID(nativeWindow(windowHandle));
        ASSERT_NE(windowId, 0u);
        // What SDL queued for the new window itself (shown, focus, size).
        pump();
    }

    void TearDown() override
    {
        destroyRenderWindow();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    void push(const Key& key, bool down, bool repeat = false, Uint32 window = ~0u, Uint16 mod = KMOD_NONE)
    {
        SDL_Event event = {};
        event.key.keysym.mod = mod;
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = window == ~0u ? windowId : window;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = key.scancode;
        event.key.keysym.sym = key.sym;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    void tap(const Key& key)
    {
        push(key, true);
        push(key, false);
    }

    // The frame loop's message half: every waiting message, dispatched;
    // then the end of the frame, which lets go of a key tapped in between.
    Delivered pump()
    {
        Delivered delivered;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                delivered.quit = true;
                break;
            }
            if (message.message == WM_KEYDOWN && (message.lParam & (1 << 30)))
                ++delivered.repeats;
            else if (message.message == WM_KEYDOWN)
                ++delivered.keyDowns;
            else if (message.message == WM_KEYUP)
                ++delivered.keyUps;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        settleKeys();
        return delivered;
    }

    // One pass of the frame loop: every waiting message dispatched, then
    // the frame's update, then the end of the frame.
    void frame()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        updateFrame();
        settleKeys();
    }

    void pushWindowEvent(Uint8 windowEvent)
    {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId;
        event.window.event = windowEvent;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    void pushMouse(Uint32 type, int x, int y, Uint8 button, Uint32 state, Uint32 window = ~0u)
    {
        SDL_Event event = {};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.windowID = window == ~0u ? windowId : window;
            event.motion.x = x;
            event.motion.y = y;
            event.motion.state = state;
        } else {
            event.button.windowID = window == ~0u ? windowId : window;
            event.button.button = button;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.x = x;
            event.button.y = y;
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    std::vector<WPARAM> keysHeld() const
    {
        std::vector<WPARAM> held;
        for (int key = 0; key < 256; ++key) {
            if (keyDown[key])
                held.push_back(static_cast<WPARAM>(key));
        }
        return held;
    }

protected:
    Uint32 windowId = 0;
};

// --- A backlog bigger than the message queue ------------------------------------------

struct BacklogCase {
    const char* name;
    void (*queue)(SdlEventsTest&); // the events waiting at once
    int keyDowns, repeats, keyUps;
    std::vector<WPARAM> held; // the key table afterwards
    bool quit;
};

class BacklogTest : public SdlEventsTest, public testing::WithParamInterface<BacklogCase> {};

const BacklogCase backlogCases[] = {
    // An arrow held while the program was stalled: its release comes last.
    {"HeldArrowIsLetGo",
     [](SdlEventsTest& t) {
         t.push(leftKey, true);
         for (int i = 0; i < 3000; ++i)
             t.push(leftKey, true, true);
         t.push(leftKey, false);
     },
     1,
     3000,
     1,
     {},
     false},
    {"EveryTapOfABurst",
     [](SdlEventsTest& t) {
         for (int i = 0; i < 1500; ++i)
             t.tap(digitKeys[i % 9]);
     },
     1500,
     0,
     1500,
     {},
     false},
    {"KeysPressedAfterABurstStayDown",
     [](SdlEventsTest& t) {
         for (int i = 0; i < 1200; ++i)
             t.tap(rKey);
         t.push(upKey, true);
         t.push(rightKey, true);
     },
     1202,
     0,
     1200,
     {VK_UP, VK_RIGHT},
     false},
    // SIGTERM or the window manager's quit behind a backlog of keys.
    {"QuitAfterABurst",
     [](SdlEventsTest& t) {
         for (int i = 0; i < 2000; ++i)
             t.tap(digitKeys[i % 9]);
         SDL_Event quit = {};
         quit.type = SDL_QUIT;
         ASSERT_EQ(SDL_PushEvent(&quit), 1);
     },
     2000,
     0,
     2000,
     {},
     true},
};

TEST_P(BacklogTest, EveryKeyTransitionArrivesInOrder)
{
    const BacklogCase& c = GetParam();
    c.queue(*this);
    Delivered delivered = pump();
    EXPECT_EQ(delivered.keyDowns, c.keyDowns);
    EXPECT_EQ(delivered.repeats, c.repeats);
    EXPECT_EQ(delivered.keyUps, c.keyUps);
    EXPECT_EQ(delivered.quit, c.quit);
    EXPECT_EQ(keysHeld(), c.held);
}

INSTANTIATE_TEST_SUITE_P(SdlEvents, BacklogTest, testing::ValuesIn(backlogCases),
                         [](const testing::TestParamInfo<BacklogCase>& info) { return std::string(info.param.name); });

// --- Keys before SDL gives the window the focus -------------------------------------------

struct AddressCase {
    const char* name;
    Uint32 (*windowOf)(Uint32 own); // the SDL window id the events carry
};

class KeyAddressTest : public SdlEventsTest, public testing::WithParamInterface<AddressCase> {};

const AddressCase addressCases[] = {
    {"OwnWindow", [](Uint32 own) { return own; }},
    // A new window has no SDL focus yet: its keys name no window.
    {"NoWindowYet", [](Uint32) { return 0u; }},
    // Queued for the window that F1 has just replaced.
    {"ReplacedWindow", [](Uint32 own) { return own + 1000; }},
};

TEST_P(KeyAddressTest, KeysReachTheProgramsWindow)
{
    const Uint32 id = GetParam().windowOf(windowId);
    push(digitKeys[2], true, false, id);
    pump();
    EXPECT_EQ(keysHeld(), std::vector<WPARAM>{'3'});
    push(digitKeys[2], false, false, id);
    pump();
    EXPECT_EQ(keysHeld(), std::vector<WPARAM>{});
}

// A drag of 100 pixels to the right turns the view as 50 frames of Right.
TEST_P(KeyAddressTest, ADragTurnsTheProgramsView)
{
    const Uint32 id = GetParam().windowOf(windowId);
    viewYaw = viewPitch = 0;
    pushMouse(SDL_MOUSEBUTTONDOWN, 300, 200, SDL_BUTTON_LEFT, 0, id);
    pushMouse(SDL_MOUSEMOTION, 350, 200, 0, SDL_BUTTON_LMASK, id);
    pushMouse(SDL_MOUSEMOTION, 400, 200, 0, SDL_BUTTON_LMASK, id);
    pushMouse(SDL_MOUSEBUTTONUP, 400, 200, SDL_BUTTON_LEFT, 0, id);
    frame();
    EXPECT_EQ(viewYaw, -50);
    EXPECT_FALSE(dragging);
}

INSTANTIATE_TEST_SUITE_P(SdlEvents, KeyAddressTest, testing::ValuesIn(addressCases),
                         [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

// --- Every key that went down comes up -----------------------------------------------------

const Key leftAltKey = {SDL_SCANCODE_LALT, SDLK_LALT, VK_MENU};
const Key leftCtrlKey = {SDL_SCANCODE_LCTRL, SDLK_LCTRL, VK_CONTROL};

struct HeldArrowCase {
    const char* name;
    void (*events)(SdlEventsTest&); // queued after Left was seen held
};

const HeldArrowCase heldArrowCases[] = {
    // With Alt down, the arrow's release is a system key.
    {"AltThenLeftUp",
     [](SdlEventsTest& t) {
         t.push(leftAltKey, true, false, ~0u, KMOD_LALT);
         t.frame();
         t.push(leftKey, false, false, ~0u, KMOD_LALT);
         t.frame();
         t.push(leftAltKey, false);
     }},
    {"CtrlThenLeftUp",
     [](SdlEventsTest& t) {
         t.push(leftCtrlKey, true, false, ~0u, KMOD_LCTRL);
         t.frame();
         t.push(leftKey, false, false, ~0u, KMOD_LCTRL);
         t.frame();
         t.push(leftCtrlKey, false);
     }},
    // The focus goes to another program: SDL lets go of Left, then says so.
    {"FocusLost",
     [](SdlEventsTest& t) {
         t.push(leftKey, false);
         t.pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
     }},
    // Left went down again before the focus went, in the same batch.
    {"PressedAgainAsTheFocusGoes",
     [](SdlEventsTest& t) {
         t.push(leftKey, false);
         t.push(leftKey, true);
         t.frame();
         t.push(leftKey, false);
         t.pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
     }},
};

class HeldArrowTest : public SdlEventsTest, public testing::WithParamInterface<HeldArrowCase> {};

TEST_P(HeldArrowTest, EndsWithTheModelStill)
{
    viewYaw = viewPitch = 0;
    push(leftKey, true);
    frame();
    ASSERT_EQ(viewYaw, 1);
    GetParam().events(*this);
    frame();
    const int32_t yaw = viewYaw;
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(viewYaw, yaw) << "the model still turns";
    EXPECT_EQ(keysHeld(), std::vector<WPARAM>{});
}

INSTANTIATE_TEST_SUITE_P(SdlEvents, HeldArrowTest, testing::ValuesIn(heldArrowCases),
                         [](const testing::TestParamInfo<HeldArrowCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Quick taps of the pace keys -----------------------------------------------------------

const Key spaceKey = {SDL_SCANCODE_SPACE, SDLK_SPACE, VK_SPACE};
const Key minusKey = {SDL_SCANCODE_MINUS, SDLK_MINUS, VK_OEM_MINUS};
const Key plusKey = {SDL_SCANCODE_EQUALS, SDLK_EQUALS, VK_OEM_PLUS};
const Key backspaceKey = {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, VK_BACK};

// Each tap's press and release come at once; the taps come in one batch,
// or a frame or two frames apart. Every tap counts.
struct PaceTapCase {
    const char* name;
    const Key* key;
    int taps;
    int framesApart; // 0: all in one batch
    void (*setUp)();
    int (*result)();
    int expected;
};

int pausedNow()
{
    return lessonPaused ? 1 : 0;
}

int slowdownNow()
{
    return lessonSlowdown;
}

int stepNow()
{
    return stepIndex;
}

void fromTheStart() {}

void fromTheSlowest()
{
    lessonSlowdown = slowestSlowdown;
}

void fromStep9()
{
    stepIndex = 9;
}

const PaceTapCase paceTapCases[] = {
    {"ThreeSpacesInABatch", &spaceKey, 3, 0, fromTheStart, pausedNow, 1},
    {"FourSpacesInABatch", &spaceKey, 4, 0, fromTheStart, pausedNow, 0},
    {"ThreeSpacesAFrameApart", &spaceKey, 3, 1, fromTheStart, pausedNow, 1},
    {"FourSpacesAFrameApart", &spaceKey, 4, 1, fromTheStart, pausedNow, 0},
    {"ThreeSpacesTwoFramesApart", &spaceKey, 3, 2, fromTheStart, pausedNow, 1},
    {"FourSpacesTwoFramesApart", &spaceKey, 4, 2, fromTheStart, pausedNow, 0},
    {"MinusInABatch", &minusKey, 3, 0, fromTheStart, slowdownNow, 3},
    {"MinusAFrameApart", &minusKey, 3, 1, fromTheStart, slowdownNow, 3},
    {"MinusTwoFramesApart", &minusKey, 3, 2, fromTheStart, slowdownNow, 3},
    {"PlusInABatch", &plusKey, 3, 0, fromTheSlowest, slowdownNow, 0},
    {"PlusAFrameApart", &plusKey, 3, 1, fromTheSlowest, slowdownNow, 0},
    {"PlusTwoFramesApart", &plusKey, 3, 2, fromTheSlowest, slowdownNow, 0},
    {"BackspaceInABatch", &backspaceKey, 3, 0, fromStep9, stepNow, 6},
    {"BackspaceAFrameApart", &backspaceKey, 3, 1, fromStep9, stepNow, 6},
    {"BackspaceTwoFramesApart", &backspaceKey, 3, 2, fromStep9, stepNow, 6},
};

class PaceTapTest : public SdlEventsTest, public testing::WithParamInterface<PaceTapCase> {};

TEST_P(PaceTapTest, EveryTapCounts)
{
    const PaceTapCase& c = GetParam();
    stepIndex = 0;
    std::memset(keyLatch, 0, sizeof keyLatch);
    std::memset(paceLatch, 0, sizeof paceLatch);
    lessonPaused = false;
    lessonSlowdown = 0;
    slowFrames = 0;
    stepTick = 0;
    c.setUp();
    for (int tap = 0; tap < c.taps; ++tap) {
        for (int i = 0; tap > 0 && i < c.framesApart; ++i)
            frame();
        this->tap(*c.key);
    }
    // Time for every press to be seen, one every second frame.
    for (int i = 0; i < 2 * c.taps + 2; ++i)
        frame();
    EXPECT_EQ(c.result(), c.expected);
    EXPECT_EQ(keysHeld(), std::vector<WPARAM>{});
}

INSTANTIATE_TEST_SUITE_P(SdlEvents, PaceTapTest, testing::ValuesIn(paceTapCases),
                         [](const testing::TestParamInfo<PaceTapCase>& info) { return std::string(info.param.name); });

// --- A message box with no display ---------------------------------------------------------

struct UnshownBoxCase {
    const char* name;
    const char* caption;
    const char* text;
    UINT type;
    int answer;
    const char* answerName;
};

const UnshownBoxCase unshownBoxCases[] = {
    {"StartQuestion", "Start FullScreen?", "Would You Like To Run In Fullscreen Mode?", MB_YESNO | MB_ICONQUESTION,
     IDNO, "No"},
    {"Failure", "ERROR", "Window Creation Error.", MB_OK | MB_ICONEXCLAMATION, IDOK, "OK"},
    {"OkCancel", "Check", "Go on?", MB_OKCANCEL, IDCANCEL, "Cancel"},
};

class UnshownBoxTest : public testing::TestWithParam<UnshownBoxCase> {};

TEST_P(UnshownBoxTest, GoesToStandardErrorWithTheAnswerTaken)
{
    const UnshownBoxCase& c = GetParam();
    testing::internal::CaptureStderr();
    int answer = MessageBoxA(nullptr, c.text, c.caption, c.type);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer);
    const std::string box = std::string(c.caption) + ": " + c.text + "\n";
    const std::string reason = std::string("ambrel: message box \"") + c.caption +
                               "\" not shown: no display (DISPLAY is not set); answered " + c.answerName + "\n";
    EXPECT_EQ(written, box + reason);
}

INSTANTIATE_TEST_SUITE_P(SdlEvents, UnshownBoxTest, testing::ValuesIn(unshownBoxCases),
                         [](const testing::TestParamInfo<UnshownBoxCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// --- The swap's pacing, on a display of a faked refresh rate ---------------------------

// Where the driver cannot wait for the refresh (Xvfb has no swap control)
// the swap keeps slots of its own, of the refresh but never shorter than
// 1/60 s; where it waits, slots of 1/60 s only above 60 Hz.
struct PacingCase {
    const char* name;
    int hz;
    bool swapWaits;
    const char* vblankMode; // null: not set
    int64_t periodNs;
};

const PacingCase pacingCases[] = {
    {"Hz144", 144, false, nullptr, 16666666},       {"Hz120", 120, false, nullptr, 16666666},
    {"Hz75", 75, false, nullptr, 16666666},         {"Hz60", 60, false, nullptr, 16666666},
    {"Hz50", 50, false, nullptr, 20000000},         {"RefreshNotKnown", 0, false, nullptr, 16666666},
    {"WaitingHz144", 144, true, nullptr, 16666666}, {"WaitingHz75", 75, true, nullptr, 16666666},
    {"WaitingHz60", 60, true, nullptr, 0},          {"WaitingHz50", 50, true, nullptr, 0},
    {"VblankModeZero", 144, false, "0", 0},         {"VblankModeOther", 144, false, "1", 16666666},
};

class PacingTest : public SdlEventsTest, public testing::WithParamInterface<PacingCase> {
protected:
    void TearDown() override
    {
        SdlEventsTest::TearDown();
        fakeDisplayTiming(0, -1);
        unsetenv("vblank_mode");
    }
};

int64_t monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TEST_P(PacingTest, SlotsOfTheRefreshNoShorterThanASixtieth)
{
    const PacingCase& c = GetParam();
    destroyRenderWindow();
    fakeDisplayTiming(c.hz, c.swapWaits ? 1 : 0);
    if (c.vblankMode != nullptr)
        setenv("vblank_mode", c.vblankMode, 1);
    ASSERT_TRUE(createRenderWindow("Ambrel", 640, 480, 16, false));
    EXPECT_EQ(framePacingPeriodNs(), c.periodNs);

    // However fast the frames are drawn, each waits for its slot.
    const int swaps = 8;
    const int64_t start = monotonicNs();
    for (int i = 0; i < swaps; ++i)
        SwapBuffers(deviceContext);
    EXPECT_GE(monotonicNs() - start, (swaps - 2) * c.periodNs);
}

INSTANTIATE_TEST_SUITE_P(SdlEvents, PacingTest, testing::ValuesIn(pacingCases),
                         [](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.name); });

// --- The left button and the pointer ---------------------------------------------------

TEST_F(SdlEventsTest, DragWithTheLeftButtonTurnsTheView)
{
    viewYaw = viewPitch = 0;
    // A drag with the right button turns nothing.
    pushMouse(SDL_MOUSEBUTTONDOWN, 300, 200, SDL_BUTTON_RIGHT, 0);
    pushMouse(SDL_MOUSEMOTION, 200, 200, 0, SDL_BUTTON_RMASK);
    pushMouse(SDL_MOUSEBUTTONUP, 200, 200, SDL_BUTTON_RIGHT, 0);
    // Left: 40 pixels left and 10 up, partly outside the window.
    pushMouse(SDL_MOUSEBUTTONDOWN, 20, 5, SDL_BUTTON_LEFT, 0);
    pushMouse(SDL_MOUSEMOTION, 0, 0, 0, SDL_BUTTON_LMASK);
    pushMouse(SDL_MOUSEMOTION, -20, -5, 0, SDL_BUTTON_LMASK);
    pushMouse(SDL_MOUSEBUTTONUP, -20, -5, SDL_BUTTON_LEFT, 0);
    pump();
    updateFrame();
    EXPECT_EQ(viewYaw, 20);
    EXPECT_EQ(viewPitch, 5);
    EXPECT_FALSE(dragging);
    EXPECT_EQ(GetCapture(), nullptr);
}

} // namespace
