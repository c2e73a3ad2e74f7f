// The failure sweep: one scripted session of the program on the headless
// backend (the start-up question, a fullscreen window, folds, F1 three
// times with the refused-mode question on the second, Esc), run once more
// for every Windows call of that session, with just that one call made to
// fail. Every run must end with the box for that failure or a clean exit,
// tear down in order, lose no memory (checked by LeakSanitizer in the
// sanitizer build) and end with exit code 1 when a window could not be
// built.
#include "tests/shell/shell_support.h"

#include "lesson/controller.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define AMBREL_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AMBREL_LEAK_CHECKS 1
#endif
#endif
#if AMBREL_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const char refusedQuestion[] =
    "The Rrquested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?";

// Every box the program may show, with its caption and type.
struct KnownBox {
    const char* text;
    const char* caption;
    UINT type;
};

const KnownBox knownBoxes[] = {
    {"Would You Like To Run In Fullscreen Mode?", "Start FullScreen?", MB_YESNO | MB_ICONQUESTION},
    {refusedQuestion, "Ambrel", MB_YESNO | MB_ICONEXCLAMATION},
    {"Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP},
    {"Failed To Register The Window Class.", "ERROR", MB_OK | MB_ICONEXCLAMATION},
    {"Window Creation Error.", "ERROR", MB_OK | MB_ICONEXCLAMATION},
    {"Can'g Create A GL Device Context.", "ERROR", MB_OK | MB_ICONEXCLAMATION},
    {"Can't Find A Suitable PixelFormat.", "ERROR", MB_OK | MB_ICONEXCLAMATION},
    {"Can't Set The PixelFormat.", "ERROR", MB_OK | MB_ICONEXCLAMATION},
    {"Can't Create A GL Rendering Context.", "ERROR", MB_OK | MB_ICONEXCLAMATION},
    {"Can't Activate The GL Rendering Context.", "ERROR", MB_OK | MB_ICONEXCLAMATION},
    {"Initialization Failed.", "ERROR", MB_OK | MB_ICONEXCLAMATION},
    {"Release of DC And RC Failed.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION},
    {"Release Rendering Context Failed.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION},
    {"Release DEVICE Context Failed.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION},
    {"Could Not Release hWnd.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION},
    {"Could Not Unregister Class.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION},
};

// The box that a failed call leads to, by how its trace line starts; null
// where the program shows none (it does not look at the result, or, for a
// font that cannot be made, the device context's own font gives the
// glyphs). Glyphs that cannot be made fail the window's creation.
struct FailureBox {
    const char* call;
    const char* text;
};

const FailureBox failureBoxes[] = {
    {"RegisterClassA(", "Failed To Register The Window Class."},
    {"ChangeDisplaySettingsA({", refusedQuestion},
    {"ChangeDisplaySettingsA(NULL", nullptr},
    {"CreateWindowExA(", "Window Creation Error."},
    {"GetDC(", "Can'g Create A GL Device Context."},
    {"ChoosePixelFormat(", "Can't Find A Suitable PixelFormat."},
    {"SetPixelFormat(", "Can't Set The PixelFormat."},
    {"wglCreateContext(", "Can't Create A GL Rendering Context."},
    {"wglMakeCurrent(dc, context)", "Can't Activate The GL Rendering Context."},
    {"wglMakeCurrent(NULL, NULL)", "Release of DC And RC Failed."},
    {"wglDeleteContext(", "Release Rendering Context Failed."},
    {"ReleaseDC(", "Release DEVICE Context Failed."},
    {"DestroyWindow(", "Could Not Release hWnd."},
    {"UnregisterClassA(", "Could Not Unregister Class."},
    {"CreateFontA(", nullptr},
    {"wglUseFontBitmapsA(", "Initialization Failed."},
};

// The teardown's steps in their order; each teardown ends with the class.
const char* const teardownSteps[] = {
    "ChangeDisplaySettingsA(NULL", "wglMakeCurrent(NULL, NULL)", "wglDeleteContext(", "ReleaseDC(", "DestroyWindow(",
    "UnregisterClassA(",
};

const int escapeFrame = 22;

bool startsWith(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string callName(const std::string& line)
{
    return line.substr(0, line.find('('));
}

// The session. The display offers the program's mode except around the
// second F1, so that switch meets the refused-mode question. Every box is
// answered Yes, the only answer the program looks at.
void scriptSession()
{
    for (int i = 0; i < 32; ++i)
        headlessAnswerMessageBox(IDYES);
    offerProgramMode();
    headlessSetFrameLimit(escapeFrame + 10);
    const auto tap = [](int frame, WPARAM key) {
        headlessAtFrame(frame, [key] { headlessKeyDown(key); });
        headlessAtFrame(frame + 1, [key] { headlessKeyUp(key); });
    };
    tap(0, '1');
    tap(5, VK_F1); // fullscreen to windowed
    tap(8, '2');
    headlessAtFrame(11, [] { headlessSetDisplayModes({{1024, 768, 32}}); });
    tap(12, VK_F1); // refused: answered Yes, windowed again
    headlessAtFrame(15, [] { offerProgramMode(); });
    tap(16, '3');
    tap(18, VK_F1); // fullscreen
    headlessAtFrame(escapeFrame, [] { headlessKeyDown(VK_ESCAPE); });
}

struct SessionRun {
    int exitCode;
    std::vector<std::string> calls;
    std::vector<HeadlessMessageBox> boxes;
    int swaps;
};

SessionRun runSession(const std::string& failName, int failAfter)
{
    resetAll();
    scriptSession();
    if (!failName.empty())
        failCall(failName.c_str(), failAfter);
    SessionRun run;
    run.exitCode = runProgram();
    run.calls = tracedCalls();
    run.boxes = headlessMessageBoxes();
    run.swaps = headlessSwapCount();
    resetAll();
    return run;
}

const KnownBox* knownBox(const HeadlessMessageBox& box)
{
    for (const KnownBox& known : knownBoxes) {
        if (box.text == known.text)
            return box.caption == known.caption && box.type == known.type ? &known : nullptr;
    }
    return nullptr;
}

const FailureBox* failureBox(const std::string& call)
{
    for (const FailureBox& f : failureBoxes) {
        if (startsWith(call, f.call))
            return &f;
    }
    return nullptr;
}

void expectTeardownOrder(const std::vector<std::string>& calls)
{
    int last = -1;
    for (size_t i = 0; i < calls.size(); ++i) {
        for (int rank = 0; rank < static_cast<int>(std::size(teardownSteps)); ++rank) {
            if (!startsWith(calls[i], teardownSteps[rank]))
                continue;
            EXPECT_GT(rank, last) << "teardown out of order at call " << i << ": " << calls[i];
            last = rank == static_cast<int>(std::size(teardownSteps)) - 1 ? -1 : rank;
        }
    }
}

// The first box shown after the traced call `index`.
const std::string* firstBoxAfter(const std::vector<std::string>& calls, size_t index)
{
    for (size_t i = index + 1; i < calls.size(); ++i) {
        if (startsWith(calls[i], "MessageBoxA("))
            return &calls[i];
    }
    return nullptr;
}

bool hasCreationError(const std::vector<HeadlessMessageBox>& boxes)
{
    for (const HeadlessMessageBox& box : boxes) {
        if (box.caption == "ERROR")
            return true;
    }
    return false;
}

TEST(FailureSweep, EveryFailingCallEndsWithItsBoxOrACleanExit)
{
    const SessionRun clean = runSession("", 0);
    ASSERT_EQ(clean.exitCode, 0);
    ASSERT_EQ(clean.swaps, escapeFrame);
    ASSERT_EQ(clean.boxes.size(), 2u) << "the start-up and the refused-mode questions";
    EXPECT_EQ(clean.boxes[1].text, refusedQuestion);
    int windows = 0;
    for (const std::string& call : clean.calls)
        windows += startsWith(call, "CreateWindowExA(");
    ASSERT_EQ(windows, 4) << "the first window and three switches";
    expectTeardownOrder(clean.calls);

    // Call N of a name is the N-th traced line of that name; a call that
    // cannot fail leaves the trace as it was.
    std::map<std::string, int> seen;
    std::set<const FailureBox*> outcomesSeen;
    int points = 0;
    int setupFailures = 0;
    for (size_t index = 0; index < clean.calls.size(); ++index) {
        const std::string& call = clean.calls[index];
        const std::string name = callName(call);
        const int nth = seen[name]++;
        if (name == "MessageBoxA" || name == "PostQuitMessage")
            continue; // the boxes are the outcome under test; no quit is posted here
        SCOPED_TRACE("call " + std::to_string(index) + ", " + name + " #" + std::to_string(nth) + ": " + call);
        const SessionRun run = runSession(name, nth);
        if (run.calls == clean.calls)
            continue;
        ++points;
        ASSERT_LT(index, run.calls.size());
        EXPECT_EQ(run.calls[index].substr(0, run.calls[index].rfind('=')), call.substr(0, call.rfind('=')))
            << "the run went another way before the failing call";
        EXPECT_NE(run.calls[index], call) << "another call failed";

        for (const HeadlessMessageBox& box : run.boxes)
            EXPECT_NE(knownBox(box), nullptr) << "a box the program does not show: \"" << box.caption << "\": \""
                                              << box.text << "\" type 0x" << std::hex << box.type << std::dec;
        const FailureBox* expected = failureBox(call);
        ASSERT_NE(expected, nullptr) << "a failing call of no known outcome";
        outcomesSeen.insert(expected);
        const std::string* next = firstBoxAfter(run.calls, index);
        if (expected->text != nullptr) {
            ASSERT_NE(next, nullptr) << "no box for the failure";
            EXPECT_NE(next->find(std::string("\"") + expected->text + "\""), std::string::npos)
                << "the next box is " << *next;
        }
        expectTeardownOrder(run.calls);

        if (hasCreationError(run.boxes)) {
            ++setupFailures;
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.boxes.back().caption, "ERROR") << "a box after the set-up failure";
            EXPECT_TRUE(startsWith(run.calls.back(), "MessageBoxA("))
                << "calls after the set-up failure's box: " << run.calls.back();
            // Torn down first: the desktop mode is back when the box shows.
            EXPECT_EQ(run.boxes.back().display, headlessDesktopMode());
        } else {
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.swaps, escapeFrame) << "the session did not run to its Esc";
            EXPECT_TRUE(startsWith(run.calls.back(), "UnregisterClassA(") ||
                        run.calls.back().find("Could Not Unregister Class.") != std::string::npos)
                << "the last call is not the teardown's: " << run.calls.back();
        }
#if AMBREL_LEAK_CHECKS
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory lost (LeakSanitizer's report is above)";
#endif
    }
    std::printf(
        "failure sweep: %d failure points swept (of %zu calls in the session), %d of them set-up failures "
        "(exit code 1)%s\n",
        points, clean.calls.size(), setupFailures,
#if AMBREL_LEAK_CHECKS
        ", each checked for leaks"
#else
        ""
#endif
    );
    RecordProperty("failure_points", points);
    for (const FailureBox& f : failureBoxes)
        EXPECT_EQ(outcomesSeen.count(&f), 1u) << "no failure of " << f.call << " in the session";
}

} // namespace
