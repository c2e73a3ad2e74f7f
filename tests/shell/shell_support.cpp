/*
 * Puts the platform and the program's globals, which outlive a single test, into a known state
 * around each shell test, and reads back what a run did. Results come from two places: the
 * platform's call trace, matched by prefix, and images, compared pixel by pixel. A reset clears
 * the trace, so a test must read it before the next one.
 */
#include "tests/shell/shell_support.h"

#include "app/render_window.h"
#include "app/window_proc.h"
#include "lesson/controller.h"
#include "lesson/guided_view.h"
#include "lesson/learner_options.h"
#include "lesson/pace.h"
#include "platform/gl.h"
#include "render/text.h"

#include <cstring>

// The user's remembered settings never change a run of the program here.
char noSettingsCommandLine[] = "--no-settings";

void resetProgram()
{
    forgetKeys();
    dragging = false;
    dragX = dragY = dragMoveX = dragMoveY = 0;
    active = true;
    fullscreen = true;
    stepIndex = 0;
    std::memset(keyLatch, 0, sizeof keyLatch);
    viewYaw = 0;
    viewPitch = 0;
    lessonPaused = false;
    lessonSlowdown = 0;
    slowFrames = 0;
    stepTick = 0;
    std::memset(paceLatch, 0, sizeof paceLatch);
    captionsShown = paperTwoColoured = guidedViewOn = false;
    paperColour = defaultPaperColour;
    optionSwitches = 0;
    std::memset(optionLatch, 0, sizeof optionLatch);
    resetGuidedView();
    // The handles are only forgotten here, not released, so a live window must be destroyed before
    // this runs.
    moduleHandle = nullptr;
    windowHandle = nullptr;
    deviceContext = nullptr;
    renderingContext = nullptr;
    fontBase = 0;
}

void resetAll()
{
    headlessReset();
    resetProgram();
}

void ShellTest::SetUp()
{
    resetAll();
}

void ShellTest::TearDown()
{
    // Either handle alone is enough, so a half-made window is torn down too, while its handles are
    // still set.
    if (windowHandle != nullptr || renderingContext != nullptr)
        destroyRenderWindow();
    headlessReset();
}

int runProgram()
{
    int code = WinMain(GetModuleHandleA(nullptr), nullptr, noSettingsCommandLine, SW_SHOWDEFAULT);
    EXPECT_FALSE(headlessFrameLimitReached()) << "the frame loop did not stop by itself";
    return code;
}

std::vector<std::string> tracedCalls(int from)
{
    std::vector<std::string> calls;
    for (int i = from; i < tracedCallCount(); ++i)
        calls.emplace_back(tracedCall(i));
    return calls;
}

int countCalls(const std::string& prefix)
{
    int count = 0;
    // A match adds 1; an empty prefix matches every call.
    for (int i = 0; i < tracedCallCount(); ++i)
        count += std::strncmp(tracedCall(i), prefix.c_str(), prefix.size()) == 0;
    return count;
}

int findCall(const std::string& prefix, int from)
{
    for (int i = from; i < tracedCallCount(); ++i) {
        // To find the next match, pass this index plus 1 as `from`.
        if (std::strncmp(tracedCall(i), prefix.c_str(), prefix.size()) == 0)
            return i;
    }
    return -1;
}

void offerProgramMode()
{
    headlessSetDisplayModes({{1024, 768, 32}, {640, 480, 16}});
}

std::vector<bool> colourMask(const HeadlessImage& image, Rgb colour)
{
    std::vector<bool> mask(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (size_t i = 0; i < mask.size(); ++i) {
        // Four bytes a pixel: pixel 2 starts at byte 8. The fourth byte is not compared.
        const uint8_t* p = &image.rgba[i * 4];
        mask[i] = p[0] == colour.r && p[1] == colour.g && p[2] == colour.b;
    }
    return mask;
}

int countColour(const HeadlessImage& image, Rgb colour)
{
    int count = 0;
    for (bool b : colourMask(image, colour))
        count += b;
    return count;
}

bool isUndrawn(const HeadlessImage& image)
{
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        if (std::memcmp(&image.rgba[i], headlessUndrawnColour, 4) != 0)
            return false;
    }
    // An image with no pixels does not count as undrawn.
    return !image.rgba.empty();
}
