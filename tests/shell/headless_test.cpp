// The headless backend's own promises that the other shell tests lean on:
// a runaway loop is stopped, a reset makes a run repeatable, and boxes that
// nobody answers take the Escape answer.
#include "tests/shell/shell_support.h"

#include "app/render_window.h"

namespace {

// The user's remembered settings never change a run of the program here.
char noSettingsCommandLine[] = "--no-settings";

class HeadlessTest : public ShellTest {};

TEST_F(HeadlessTest, FrameLimitStopsARunawayLoop)
{
    headlessAnswerMessageBox(IDNO);
    headlessSetFrameLimit(30);
    // Nobody closes the window.
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, noSettingsCommandLine, SW_SHOWDEFAULT);
    EXPECT_TRUE(headlessFrameLimitReached());
    EXPECT_EQ(code, headlessFrameLimitExitCode);
    EXPECT_EQ(headlessSwapCount(), 31);
    EXPECT_EQ(headlessWindow(), nullptr) << "the program did not get to tear down";
}

// A fullscreen run with a switch, then the same run again after a reset.
std::vector<std::string> fullscreenRun()
{
    offerProgramMode();
    headlessAnswerMessageBox(IDYES);
    headlessAtFrame(1, [] { headlessKeyDown(VK_F1); });
    headlessAtFrame(2, [] { headlessKeyDown(VK_F1, true); });
    headlessAtFrame(3, [] { headlessClose(); });
    EXPECT_EQ(runProgram(), 0);
    return tracedCalls();
}

TEST_F(HeadlessTest, ResetMakesARunRepeatable)
{
    const std::vector<std::string> first = fullscreenRun();
    // Leave things behind for the reset to clear: a window, a waiting quit
    // message, a raised cursor count and an unused failure.
    ASSERT_TRUE(createRenderWindow("Ambrel", 640, 480, 16, true));
    PostQuitMessage(3);
    failCall("GetDC");
    resetAll();

    EXPECT_EQ(tracedCallCount(), 0);
    EXPECT_EQ(fullscreenRun(), first);
    EXPECT_EQ(headlessSwapCount(), 3);
}

struct EscapeAnswer {
    UINT type;
    int answer;
};

TEST_F(HeadlessTest, UnansweredBoxesTakeTheEscapeAnswer)
{
    const EscapeAnswer cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDNO},
        {MB_OKCANCEL, IDCANCEL},
    };
    headlessAnswerMessageBox(IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "answered", "Scripted", MB_YESNO), IDYES);
    for (const EscapeAnswer& c : cases)
        EXPECT_EQ(MessageBoxA(nullptr, "text", "Unanswered", c.type), c.answer) << "type " << c.type;

    const std::vector<HeadlessMessageBox>& boxes = headlessMessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_TRUE(boxes[0].scripted);
    for (size_t i = 1; i < boxes.size(); ++i)
        EXPECT_FALSE(boxes[i].scripted);
}

} // namespace
