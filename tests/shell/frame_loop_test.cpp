// The frame loop of WinMain, run whole on the headless backend: input is
// posted between frames, frames are counted by buffer swaps, and a held
// Left arrow counts the lesson updates (one degree of viewYaw each).
#include "tests/shell/shell_support.h"

#include "app/render_window.h"
#include "app/window_proc.h"
#include "lesson/controller.h"

namespace {

struct FrameRecord {
    int yaw;
    int pitch;
    int step;
    bool undrawn;
    bool text; // blue help-line pixels in the presented frame
};

class FrameLoopTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        headlessSetFrameLimit(200);
        headlessAnswerMessageBox(IDNO); // windowed
        headlessEachFrame([this](int frame) {
            const HeadlessImage& image = headlessPresentedImage();
            frames.resize(static_cast<size_t>(frame) + 1);
            frames[static_cast<size_t>(frame)] = {viewYaw, viewPitch, stepIndex, isUndrawn(image),
                                                  countColour(image, blue) > 0};
        });
    }

    static void holdLeftFromTheStart()
    {
        headlessAtFrame(0, [] { headlessKeyDown(VK_LEFT); });
    }

    static std::vector<std::string> windowCalls()
    {
        std::vector<std::string> calls;
        for (const std::string& call : tracedCalls()) {
            if (call.starts_with("CreateWindowExA(") || call.starts_with("DestroyWindow("))
                calls.push_back(call);
        }
        return calls;
    }

    std::vector<FrameRecord> frames; // index: frame number
};

const char windowedCreation[] = "CreateWindowExA(0x40100, \"OpenGL\", \"Ambrel\", 0x6cf0000, 0, 0, 656, 519) = window";
const char fullscreenCreation[] =
    "CreateWindowExA(0x40000, \"OpenGL\", \"Ambrel\", 0x86000000, 0, 0, 640, 480) = window";
const char destruction[] = "DestroyWindow(window) = TRUE";

TEST_F(FrameLoopTest, EveryWaitingMessageIsHandledBeforeTheNextFrame)
{
    // A tap of 3 and a press of Up wait together: the next frame sees both
    // held, the tap as if 3 were held for that one frame; the frame after
    // sees 3 up again, and Up still held.
    headlessAtFrame(2, [] {
        headlessKeyDown('3');
        headlessKeyUp('3');
        headlessKeyDown(VK_UP);
    });
    headlessAtFrame(4, [] { headlessClose(); });

    EXPECT_EQ(runProgram(), 0);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[3].step, 3) << "the tap of 3 was not seen by a frame";
    EXPECT_EQ(frames[3].pitch, 1) << "Up, posted after the tap, was not seen by the next frame";
    EXPECT_EQ(frames[4].pitch, 2);
    EXPECT_FALSE(keyDown['3']) << "the tapped key stayed down after its frame";
    EXPECT_FALSE(keyLatch[3]) << "the frame after the tap did not see 3 up";
}

class EscapeFrameTest : public FrameLoopTest, public testing::WithParamInterface<bool> {};

TEST_P(EscapeFrameTest, StopsWithoutSwapOrUpdate)
{
    const bool minimized = GetParam();
    holdLeftFromTheStart();
    if (minimized)
        headlessAtFrame(2, [] { headlessMinimize(true); });
    headlessAtFrame(4, [] { headlessKeyDown(VK_ESCAPE); });

    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(headlessSwapCount(), 4);
    EXPECT_EQ(viewYaw, 4) << "the Esc frame updated the lesson";
    EXPECT_EQ(windowCalls(), (std::vector<std::string>{windowedCreation, destruction}));
}

INSTANTIATE_TEST_SUITE_P(Shown, EscapeFrameTest, testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Minimized, EscapeFrameTest, testing::Values(true));

TEST_F(FrameLoopTest, F1AndEscOnOneFrameSwitchThenStop)
{
    offerProgramMode();
    headlessAtFrame(3, [] {
        headlessKeyDown(VK_F1);
        headlessKeyDown(VK_ESCAPE);
    });

    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(headlessSwapCount(), 3);
    EXPECT_EQ(windowCalls(),
              (std::vector<std::string>{windowedCreation, destruction, fullscreenCreation, destruction}));
    EXPECT_EQ(headlessDisplayMode(), headlessDesktopMode());
}

TEST_F(FrameLoopTest, EachF1KeyDownSwitchesOnce)
{
    offerProgramMode();
    holdLeftFromTheStart();
    // F1 stays held from frame 2 to frame 7; its key-downs come on frames
    // 2, 4 and 5 only, as a keyboard's auto-repeat starts late.
    headlessAtFrame(2, [] { headlessKeyDown(VK_F1); });
    headlessAtFrame(4, [] { headlessKeyDown(VK_F1, true); });
    // Two auto-repeats waiting together are one key-down for the loop.
    headlessAtFrame(5, [] {
        headlessKeyDown(VK_F1, true);
        headlessKeyDown(VK_F1, true);
    });
    headlessAtFrame(7, [] { headlessKeyUp(VK_F1); });
    headlessAtFrame(9, [] { headlessClose(); });

    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(windowCalls(),
              (std::vector<std::string>{windowedCreation, destruction, fullscreenCreation, destruction,
                                        windowedCreation, destruction, fullscreenCreation, destruction}));
    // The lesson went on through the switches, and every new context draws
    // its text.
    EXPECT_EQ(viewYaw, 9);
    ASSERT_EQ(frames.size(), 10u);
    for (int frame = 1; frame <= 9; ++frame)
        EXPECT_TRUE(frames[static_cast<size_t>(frame)].text) << "frame " << frame;
}

TEST_F(FrameLoopTest, CloseEndsOnTheQuitMessageWithoutAnotherFrame)
{
    holdLeftFromTheStart();
    headlessAtFrame(4, [] { headlessClose(); });

    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(headlessSwapCount(), 4);
    EXPECT_EQ(viewYaw, 4);
    const int quit = findCall("PostQuitMessage(0)");
    ASSERT_GE(quit, 0);
    EXPECT_GT(findCall(destruction, quit), quit);
    EXPECT_EQ(windowCalls(), (std::vector<std::string>{windowedCreation, destruction}));
}

TEST_F(FrameLoopTest, MinimizedFramesAreNotDrawnButSwapAndUpdateGoOn)
{
    holdLeftFromTheStart();
    headlessAtFrame(2, [] { headlessMinimize(true); });
    headlessAtFrame(6, [] { headlessMinimize(false); });
    headlessAtFrame(8, [] { headlessClose(); });

    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(headlessSwapCount(), 8);
    EXPECT_EQ(viewYaw, 8);
    ASSERT_EQ(frames.size(), 9u);
    for (int frame = 1; frame <= 8; ++frame) {
        const bool whileMinimized = frame >= 3 && frame <= 6;
        EXPECT_EQ(frames[static_cast<size_t>(frame)].undrawn, whileMinimized) << "frame " << frame;
        EXPECT_EQ(frames[static_cast<size_t>(frame)].yaw, frame) << "frame " << frame;
    }
    // Restoring gave the projection its size back.
    EXPECT_TRUE(frames[7].text);
}

// --- Exit codes --------------------------------------------------------------------

struct ExitCase {
    const char* name;
    void (*script)();
    int exitCode;
    const char* lastBox; // the text of the last message box, or null for none
};

const ExitCase exitCases[] = {
    {"Close", [] { headlessAtFrame(2, [] { headlessClose(); }); }, 0, nullptr},
    // The last message removed is Esc's key-down, whose wParam is 27.
    {"Escape", [] { headlessAtFrame(2, [] { headlessKeyDown(VK_ESCAPE); }); }, 0, nullptr},
    {"SetUpFailure", [] { failCall("CreateWindowExA"); }, 1, "Window Creation Error."},
    {"FailureAfterF1",
     [] {
         offerProgramMode();
         failCall("CreateWindowExA", 1);
         headlessAtFrame(2, [] { headlessKeyDown(VK_F1); });
     },
     1, "Window Creation Error."},
    // The display offers no 640 x 480: F1 asks, and No ends the program.
    {"RefusedModeAfterF1AnsweredNo",
     [] {
         headlessAnswerMessageBox(IDNO);
         headlessAtFrame(2, [] { headlessKeyDown(VK_F1); });
     },
     1, "Program Will Now Close."},
};

class ExitCodeTest : public FrameLoopTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodeTest, IsTheOneForHowTheProgramEnded)
{
    GetParam().script();
    EXPECT_EQ(runProgram(), GetParam().exitCode);
    const std::vector<HeadlessMessageBox>& boxes = headlessMessageBoxes();
    if (GetParam().lastBox == nullptr)
        EXPECT_EQ(boxes.size(), 1u) << "a box besides the start-up question";
    else
        EXPECT_EQ(boxes.back().text, GetParam().lastBox);
}

INSTANTIATE_TEST_SUITE_P(Ends, ExitCodeTest, testing::ValuesIn(exitCases),
                         [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

class StartTest : public ShellTest {};

TEST_F(StartTest, RefusedFullscreenAnsweredNoExitsWithOne)
{
    headlessAnswerMessageBox(IDYES); // fullscreen, which the display refuses
    headlessAnswerMessageBox(IDNO);  // not windowed either
    EXPECT_EQ(runProgram(), 1);
    EXPECT_EQ(headlessSwapCount(), 0);
}

struct StartAnswer {
    const char* name;
    int answer;
    const char* creation;
};

// Only No means windowed.
const StartAnswer startAnswers[] = {
    {"Yes", IDYES, fullscreenCreation},
    {"No", IDNO, windowedCreation},
    {"Other", IDCANCEL, fullscreenCreation},
};

class StartAnswerTest : public ShellTest, public testing::WithParamInterface<StartAnswer> {};

TEST_P(StartAnswerTest, ChoosesTheScreenMode)
{
    offerProgramMode();
    headlessAnswerMessageBox(GetParam().answer);
    headlessAtFrame(1, [] { headlessClose(); });
    EXPECT_EQ(runProgram(), 0);

    // No owner window, Yes and No buttons (0x4) and the question mark (0x20).
    const int question = findCall("MessageBoxA(");
    ASSERT_GE(question, 0);
    EXPECT_EQ(tracedCall(question),
              "MessageBoxA(NULL, \"Would You Like To Run In Fullscreen Mode?\", "
              "\"Start FullScreen?\", 0x24) = " +
                  std::to_string(GetParam().answer));
    EXPECT_EQ(findCall(GetParam().creation), findCall("CreateWindowExA("));
}

INSTANTIATE_TEST_SUITE_P(Answers, StartAnswerTest, testing::ValuesIn(startAnswers),
                         [](const testing::TestParamInfo<StartAnswer>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The frame loop on a display of a given refresh whose swap waits for it,
// on the headless backend's own clock: the lesson gets 60 ticks a second
// on any display of 60 Hz or more, and every frame a slower one can show;
// no frame is shown before its slot of 1/60 s.
struct RefreshCase {
    const char* name;
    int hz;
    double ticksPerSecond;
};

const RefreshCase refreshCases[] = {
    {"Hz60", 60, 60.0},   {"Hz75", 75, 60.0}, {"Hz120", 120, 60.0}, {"Hz144", 144, 60.0},
    {"Hz240", 240, 60.0}, {"Hz50", 50, 50.0}, {"Hz30", 30, 30.0},
};

class RefreshTest : public ShellTest, public testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshTest, SixtyTicksASecondAtMost)
{
    const RefreshCase& c = GetParam();
    const int frameCount = 600;
    headlessUseVirtualClock();
    headlessSetRefreshRate(c.hz);
    headlessSetFrameLimit(frameCount + 10);
    headlessAnswerMessageBox(IDNO);
    std::vector<int64_t> shown; // when each frame was shown, with its tick done
    std::vector<int32_t> yaw;
    headlessAtFrame(0, [] { headlessKeyDown(VK_LEFT); });
    headlessEachFrame([&](int frame) {
        if (frame >= 1) {
            shown.push_back(headlessClockNs());
            yaw.push_back(viewYaw);
        }
        if (frame == frameCount)
            headlessClose();
    });

    EXPECT_EQ(runProgram(), 0);
    ASSERT_EQ(shown.size(), static_cast<size_t>(frameCount));
    const double seconds = static_cast<double>(shown.back() - shown.front()) / 1e9;
    double ticks = 0; // one degree a tick while Left is held
    for (size_t i = 1; i < yaw.size(); ++i)
        ticks += (yaw[i] - yaw[i - 1] + 360) % 360;
    EXPECT_NEAR(ticks / seconds, c.ticksPerSecond, 0.2) << ticks << " ticks in " << seconds << " s";
    // A frame waits for its slot, then for the display's next refresh.
    const int64_t slotNs = 1000000000 / 60;
    const int64_t refreshNs = 1000000000 / c.hz;
    for (size_t i = 1; i < shown.size(); ++i)
        ASSERT_GE(shown[i] - shown[0], static_cast<int64_t>(i) * slotNs - refreshNs)
            << "frame " << i << " came before its slot";
}

INSTANTIATE_TEST_SUITE_P(Displays, RefreshTest, testing::ValuesIn(refreshCases),
                         [](const testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

// Without display timing (the default, and what vblank_mode=0 asks for)
// frames come as fast as they are drawn: no wait at all.
TEST_F(ShellTest, UnpacedWithoutARefreshRate)
{
    headlessUseVirtualClock();
    headlessSetFrameLimit(100);
    headlessAnswerMessageBox(IDNO);
    const int64_t start = headlessClockNs();
    headlessAtFrame(50, [] { headlessClose(); });
    EXPECT_EQ(runProgram(), 0);
    EXPECT_EQ(headlessClockNs(), start);
}

} // namespace
