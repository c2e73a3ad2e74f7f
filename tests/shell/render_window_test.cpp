// createRenderWindow and destroyRenderWindow on the headless backend: the
// Windows calls they make, in order, and the boxes of every failure.
#include "tests/shell/shell_support.h"

#include "app/render_window.h"
#include "lesson/controller.h"
#include "render/scene.h"
#include "render/text.h"

#include <cstdlib>
#include <cstring>

namespace {

// Runs createRenderWindow and destroyRenderWindow against the headless backend and judges them by
// three things: the text trace of Windows calls, the recorded message boxes and the global
// handles. A test first sets up the display, the box answers or a failing call, then creates or
// destroys the window, then reads the records. Where only the teardown matters, the trace is
// cleared after creation, because both halves call some of the same functions. The tables of
// failures feed parameterized tests, one run for each row.
class RenderWindowTest : public ShellTest {
protected:
    // The size and the default depth are the ones written into the expected traces ("640x480, 16
    // bits", "colour 16"), so changing them here means changing those strings too.
    static bool create(bool fullscreenMode, int bits = 16)
    {
        return createRenderWindow("Ambrel", 640, 480, bits, fullscreenMode);
    }

    // Checks the program's three globals and also the backend's own window, so a window that lives
    // on after its handle was merely set to null is still caught.
    static void expectNoHandles()
    {
        EXPECT_EQ(windowHandle, nullptr);
        EXPECT_EQ(deviceContext, nullptr);
        EXPECT_EQ(renderingContext, nullptr);
        EXPECT_EQ(headlessWindow(), nullptr);
    }
};

// Shared by both screen modes: from the device context to the glyph lists.
const std::vector<std::string> contextCalls = {
    "GetDC(window) = dc",
    "ChoosePixelFormat(dc, {size 40, version 1, flags 0x25, type 0, colour 16, alpha 0, accum 0, depth 16, "
    "stencil 0, aux 0, layer 0}) = 1",
    "SetPixelFormat(dc, 1) = TRUE",
    "wglCreateContext(dc) = context",
    "wglMakeCurrent(dc, context) = TRUE",
    "ShowWindow(window, 5) = FALSE",
    "SetForegroundWindow(window) = TRUE",
    "SetFocus(window) = window",
    "CreateFontA(-24, 0, 0, 0, 700, 0, 0, 0, 0, 4, 0, 4, 0, \"Courier New\") = font",
    "SelectObject(dc, font) = system font",
    "wglUseFontBitmapsA(dc, 32, 96, 1) = TRUE",
    "SelectObject(dc, system font) = font",
    "DeleteObject(font) = TRUE",
};

const std::vector<std::string> classCalls = {
    "GetModuleHandleA(NULL) = module",
    "LoadIconA(NULL, 32517)",
    "LoadCursorA(NULL, 32512)",
    "RegisterClassA({style 0x23, \"OpenGL\", icon set, cursor set, brush NULL, menu NULL}) = 0xc000",
};

// These are EXPECTs, so one wrong box reports text, caption and type together and the calling test
// goes on.
void expectBox(const HeadlessMessageBox& box, const char* text, const char* caption, UINT type)
{
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, caption);
    EXPECT_EQ(box.type, type);
}

// Takes the first list by value, so appending to it leaves the shared classCalls as it was for the
// next test. The order is a, b, c: registering the class, the calls of one screen mode, then the
// shared context calls.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b,
                                const std::vector<std::string>& c)
{
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

TEST_F(RenderWindowTest, WindowedCreationCallSequence)
{
    // An ASSERT, because windowHandle is dereferenced further down.
    ASSERT_TRUE(create(false));
    // The outer size comes from the adjusted rectangle: 648 - (-8) = 656 wide and 488 - (-31) =
    // 519 high, which leaves a client area of 640 x 480.
    EXPECT_EQ(tracedCalls(), joined(classCalls,
                                    {
                                        "AdjustWindowRectEx(0xcf0000, 0x40100) = {-8, -31, 648, 488}",
                                        "CreateWindowExA(0x40100, \"OpenGL\", \"Ambrel\", 0x6cf0000, 0, 0, 656, "
                                        "519) = window",
                                    },
                                    contextCalls));
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(windowHandle->clientWidth, 640);
    EXPECT_EQ(windowHandle->clientHeight, 480);
    EXPECT_EQ(headlessDisplayMode(), headlessDesktopMode());
}

TEST_F(RenderWindowTest, FullscreenCreationCallSequence)
{
    // A mode that is not offered is refused, and creation would then stop at a question box.
    offerProgramMode();
    ASSERT_TRUE(create(true));
    // With this style the adjusted rectangle has no frame, so the window is exactly as large as
    // the 640 x 480 mode. The mode change has to come before the window is made.
    EXPECT_EQ(tracedCalls(), joined(classCalls,
                                    {
                                        "ChangeDisplaySettingsA({size 148, fields 0x1c0000, 640x480, 16 bits}, 4) = 0",
                                        "ShowCursor(TRUE) = 1",
                                        "AdjustWindowRectEx(0x80000000, 0x40000) = {0, 0, 640, 480}",
                                        "CreateWindowExA(0x40000, \"OpenGL\", \"Ambrel\", 0x86000000, 0, 0, 640, "
                                        "480) = window",
                                    },
                                    contextCalls));
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(headlessDisplayMode(), (HeadlessDisplayMode{640, 480, 16}));
    EXPECT_TRUE(headlessCursorVisible());
}

// --- Creation failures ----------------------------------------------------------------

struct CreationFailure {
    // Serves as the name given to failCall and as the name of the test, so it must be unique in
    // the table and made of letters or digits.
    const char* call;
    const char* text;
    bool teardown; // torn down before the box
};

// The rows follow the order in which creation makes the calls. RegisterClassA comes before the
// display change and the window, so its failure leaves nothing to tear down; from CreateWindowExA
// on, the display must be restored and the class unregistered.
const CreationFailure creationFailures[] = {
    {"RegisterClassA", "Failed To Register The Window Class.", false},
    {"CreateWindowExA", "Window Creation Error.", true},
    {"GetDC", "Can'g Create A GL Device Context.", true},
    {"ChoosePixelFormat", "Can't Find A Suitable PixelFormat.", true},
    {"SetPixelFormat", "Can't Set The PixelFormat.", true},
    {"wglCreateContext", "Can't Create A GL Rendering Context.", true},
    {"wglMakeCurrent", "Can't Activate The GL Rendering Context.", true},
};

class CreationFailureTest : public RenderWindowTest, public testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailureTest, ShowsItsBoxAfterTheTeardown)
{
    const CreationFailure& failure = GetParam();
    offerProgramMode(); // fullscreen succeeds, so the restore can be seen
    // Set up before creation, so the named call fails while the window is being built and the
    // steps before it succeed.
    failCall(failure.call);

    EXPECT_FALSE(create(true));
    const std::vector<HeadlessMessageBox>& boxes = headlessMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    expectBox(boxes[0], failure.text, "ERROR", MB_OK | MB_ICONEXCLAMATION);
    // The backend noted the display mode at the moment the box came up. Looking at the mode after
    // create returns could not tell a restore before the box from one after it.
    EXPECT_EQ(boxes[0].display, headlessDesktopMode()) << "the box came up in the program's display mode";
    EXPECT_EQ(boxes[0].liveWindows, 0);
    expectNoHandles();

    // findCall gives the position of a call in the trace, or -1 if it is not there, so comparing
    // positions compares the order of the calls.
    const int box = findCall("MessageBoxA(");
    const int restore = findCall("ChangeDisplaySettingsA(NULL, 0)");
    // The result is part of the pattern: an attempt that returned FALSE, as happens while a window
    // of the class still exists, does not count as a teardown.
    const int unregister = findCall("UnregisterClassA(\"OpenGL\", module) = TRUE");
    if (failure.teardown) {
        // The test against 0 is needed, since a missing restore gives -1, which is also less than
        // box.
        EXPECT_TRUE(restore >= 0 && restore < box) << "no display restore before the box";
        // A missing unregister fails here as well, because -1 is not greater than a restore
        // position of 0 or more.
        EXPECT_TRUE(unregister > restore && unregister < box) << "no teardown before the box";
    } else {
        EXPECT_EQ(restore, -1);
        EXPECT_EQ(unregister, -1);
    }
    // The box has to be the last entry: in a trace of 12 calls its position is 11.
    EXPECT_EQ(box, tracedCallCount() - 1) << "calls after the box";
}

INSTANTIATE_TEST_SUITE_P(Each, CreationFailureTest, testing::ValuesIn(creationFailures),
                         [](const testing::TestParamInfo<CreationFailure>& info) {
                             return std::string(info.param.call);
                         });

// --- The refused fullscreen mode -----------------------------------------------------------

const char refusedQuestion[] =
    "The Rrquested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?";

TEST_F(RenderWindowTest, RefusedModeAnsweredYesOpensAWindow)
{
    // The mode is not offered, so the display refuses it. The answer must be scripted, because an
    // unanswered yes/no box yields IDNO and would take the closing path.
    headlessAnswerMessageBox(IDYES);
    ASSERT_TRUE(create(true));

    const std::vector<HeadlessMessageBox>& boxes = headlessMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    expectBox(boxes[0], refusedQuestion, "Ambrel", MB_YESNO | MB_ICONEXCLAMATION);
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(windowHandle->style, windowedStyle);
    // Only the fullscreen path raises the cursor count, so falling back to a window must leave it
    // alone.
    EXPECT_EQ(countCalls("ShowCursor("), 0);

    // Windowed now: the teardown leaves the display alone.
    clearTracedCalls();
    destroyRenderWindow();
    EXPECT_EQ(countCalls("ChangeDisplaySettingsA("), 0);
}

TEST_F(RenderWindowTest, RefusedModeAnsweredNoCloses)
{
    // Answers the question only. The closing box that follows has just an OK button and takes IDOK
    // without a script.
    headlessAnswerMessageBox(IDNO);
    EXPECT_FALSE(create(true));

    const std::vector<HeadlessMessageBox>& boxes = headlessMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    expectBox(boxes[0], refusedQuestion, "Ambrel", MB_YESNO | MB_ICONEXCLAMATION);
    expectBox(boxes[1], "Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP);
    EXPECT_EQ(countCalls("CreateWindowExA("), 0);
    EXPECT_EQ(countCalls("UnregisterClassA("), 0) << "the class stays registered";
}

TEST_F(RenderWindowTest, RefusedAndWindowedThenF1AsksTheDisplayAgain)
{
    // Answers are used up in the order they are queued, one for each box, so these three lines
    // must match the order in which the boxes come up.
    headlessAnswerMessageBox(IDYES); // start fullscreen
    headlessAnswerMessageBox(IDYES); // refused: windowed
    headlessAnswerMessageBox(IDYES); // refused again after F1: windowed
    headlessAtFrame(2, [] { headlessKeyDown(VK_F1); });
    headlessAtFrame(3, [] { headlessClose(); });

    EXPECT_EQ(runProgram(), 0);
    // One refusal at the start and one after F1: the first refusal is not remembered, and the
    // switch asks for the same mode again.
    EXPECT_EQ(countCalls("ChangeDisplaySettingsA({size 148, fields 0x1c0000, 640x480, 16 bits}, 4) = -2"), 2);
    ASSERT_EQ(headlessMessageBoxes().size(), 3u);
    // Box 0 is the question at the start and box 1 the first refusal, so index 2 is the refusal
    // after F1.
    EXPECT_EQ(headlessMessageBoxes()[2].text, refusedQuestion);
}

// --- destroyRenderWindow -------------------------------------------------------------------

TEST_F(RenderWindowTest, DestroyTwice)
{
    offerProgramMode();
    ASSERT_TRUE(create(true));
    destroyRenderWindow();
    EXPECT_TRUE(headlessMessageBoxes().empty());
    expectNoHandles();

    clearTracedCalls();
    destroyRenderWindow();
    // With the handles already null, the context, device context and window steps are skipped, but
    // the display and cursor steps still run, as for a fullscreen window. The cursor count is 3
    // because creation raised it to 1 and the first teardown to 2. The class is already gone, so
    // unregistering fails and brings up the box.
    EXPECT_EQ(tracedCalls(), (std::vector<std::string>{
                                 "ChangeDisplaySettingsA(NULL, 0) = 0",
                                 "ShowCursor(TRUE) = 3",
                                 "UnregisterClassA(\"OpenGL\", module) = FALSE",
                                 "MessageBoxA(NULL, \"Could Not Unregister Class.\", \"SHUTDOWN ERROR\", 0x40) = 1",
                             }));
    EXPECT_EQ(moduleHandle, nullptr);
}

// One teardown call made to fail, with the text of each box it leads to, in the order they appear.
struct TeardownFailure {
    const char* call;
    std::vector<std::string> texts;
};

const TeardownFailure teardownFailures[] = {
    {"wglMakeCurrent", {"Release of DC And RC Failed."}},
    {"wglDeleteContext", {"Release Rendering Context Failed."}},
    {"ReleaseDC", {"Release DEVICE Context Failed."}},
    // The window lives on, so its class cannot go either.
    {"DestroyWindow", {"Could Not Release hWnd.", "Could Not Unregister Class."}},
    {"UnregisterClassA", {"Could Not Unregister Class."}},
};

class TeardownFailureTest : public RenderWindowTest, public testing::WithParamInterface<TeardownFailure> {};

TEST_P(TeardownFailureTest, ShowsItsBoxAndGoesOn)
{
    // Fullscreen, because the list of steps below begins with the display restore and the cursor.
    offerProgramMode();
    ASSERT_TRUE(create(true));
    // Creation also calls ChangeDisplaySettingsA, ShowCursor and wglMakeCurrent; with its calls
    // gone, the searches below see the teardown alone.
    clearTracedCalls();
    // Must come after creation, which calls wglMakeCurrent itself and would otherwise use up the
    // failure.
    failCall(GetParam().call);
    destroyRenderWindow();

    const std::vector<HeadlessMessageBox>& boxes = headlessMessageBoxes();
    // An ASSERT, because the loop indexes texts by the number of boxes and a surplus box would
    // read past its end.
    ASSERT_EQ(boxes.size(), GetParam().texts.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        expectBox(boxes[i], GetParam().texts[i].c_str(), "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
    // Every step was still tried, in order.
    int at = 0;
    for (const char* step : {"ChangeDisplaySettingsA(NULL, 0)", "ShowCursor(TRUE)", "wglMakeCurrent(NULL, NULL)",
                             "wglDeleteContext(context)", "ReleaseDC(window, dc)", "DestroyWindow(window)",
                             "UnregisterClassA(\"OpenGL\", module)"}) {
        // Each search starts where the last step was found, so a step that was made too early is
        // reported as missing.
        at = findCall(step, at);
        EXPECT_GE(at, 0) << step;
        // A missing step leaves -1 in at, which is no position to search on from.
        if (at < 0)
            break;
    }
    // The handles are cleared even if their release failed. expectNoHandles does not fit here,
    // because in the DestroyWindow row the backend's window still exists.
    EXPECT_EQ(windowHandle, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(renderingContext, nullptr);
    EXPECT_EQ(headlessDisplayMode(), headlessDesktopMode());
}

INSTANTIATE_TEST_SUITE_P(Each, TeardownFailureTest, testing::ValuesIn(teardownFailures),
                         [](const testing::TestParamInfo<TeardownFailure>& info) {
                             return std::string(info.param.call);
                         });

// --- The descriptor and the glyph lists --------------------------------------------------------

// Needs the first createRenderWindow of a process, whatever ran before in
// this one: the check runs in a new process of this test binary (a death
// test in the "threadsafe" style re-executes the binary for this test only),
// and reports each broken expectation as its own exit code.
TEST_F(RenderWindowTest, DescriptorIsFilledOnTheFirstCallOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The values count up from 0 and become exit codes, so the order must stay in step with the
    // list in the message at the end of the test.
    enum Broken {
        none,
        filledBeforeTheFirstCall,
        firstCreationFailed,
        notFilledAsAsked,
        secondCreationFailed,
        filledAgain,
        colourNotKept
    };
    // Runs in the child process, where a plain return code carries the result back. create is
    // static, so the lambda needs no capture.
    auto check = []() -> Broken {
        PIXELFORMATDESCRIPTOR expected;
        // The descriptors are compared byte for byte, so every field not named below has to be
        // zero.
        std::memset(&expected, 0, sizeof expected);
        expected.nSize = 40;
        expected.nVersion = 1;
        expected.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        expected.iPixelType = PFD_TYPE_RGBA;
        // Must run before any creation: the fixed fields are already set, while colour and depth
        // bits are still zero.
        if (std::memcmp(&pixelFormatDescriptor, &expected, sizeof expected) != 0)
            return filledBeforeTheFirstCall;

        expected.cColorBits = 16;
        expected.cDepthBits = 16;
        expected.iLayerType = PFD_MAIN_PLANE;
        if (!create(false, 16))
            return firstCreationFailed;
        if (std::memcmp(&pixelFormatDescriptor, &expected, sizeof expected) != 0)
            return notFilledAsAsked;
        destroyRenderWindow();

        // Asks for another depth on purpose. If the descriptor were filled again its colour bits
        // would become 32, and the comparison with the expected 16 would fail.
        if (!create(false, 32))
            return secondCreationFailed;
        if (std::memcmp(&pixelFormatDescriptor, &expected, sizeof expected) != 0)
            return filledAgain;
        // The trace is not cleared between the windows, so 2 means that both creations passed
        // colour 16 to ChoosePixelFormat, the second one despite asking for 32.
        if (countCalls("ChoosePixelFormat(dc, {size 40, version 1, flags 0x25, type 0, colour 16,") != 2)
            return colourNotKept;
        destroyRenderWindow();
        return none;
    };
    // _Exit ends the child at once, without running destructors or exit handlers, so nothing on
    // the way out can change the code.
    EXPECT_EXIT(std::_Exit(check()), testing::ExitedWithCode(none), "")
        << "exit codes: 1 filled before the first call, 2 first creation failed, 3 not filled as asked, "
           "4 second creation failed, 5 filled again, 6 the colour depth of the first call not kept";
}

TEST_F(RenderWindowTest, GlyphListsAreBuiltForEachNewContext)
{
    // Display lists go away with the context that holds them, so the second window has text only
    // if creation builds them again.
    for (int window = 1; window <= 2; ++window) {
        SCOPED_TRACE(window);
        ASSERT_TRUE(create(false));
        drawScene();
        SwapBuffers(deviceContext);
        // The limits only tell drawn text from none; the exact pixels are compared in the scene
        // tests.
        EXPECT_GT(countColour(headlessPresentedImage(), blue), 1000) << "no help lines";
        EXPECT_GT(countColour(headlessPresentedImage(), red), 200) << "no prompt";
        destroyRenderWindow();
    }
    // Counted over both rounds: one set of lists for each of the two contexts.
    EXPECT_EQ(countCalls("wglUseFontBitmapsA(dc, 32, 96, "), 2);
    EXPECT_EQ(countCalls("wglCreateContext(dc) = context"), 2);
}

} // namespace
