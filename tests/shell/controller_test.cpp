// updateFrame against the key table: one table of key sequences, each run
// from the start state, checked against stepIndex, the latches and the
// view angles.
#include "tests/shell/shell_support.h"

#include "app/window_proc.h"
#include "lesson/controller.h"

#include <cstring>

namespace {

// `frames` updates with exactly `held` down.
struct Held {
    int frames;
    std::vector<WPARAM> held;
};

struct ControllerCase {
    const char* name;
    std::vector<Held> sequence;
    int32_t step;
    int32_t yaw;
    int32_t pitch;
    const char* latched; // the latched trigger keys, e.g. "35R"
};

const WPARAM left = VK_LEFT, right = VK_RIGHT, up = VK_UP, down = VK_DOWN;

const ControllerCase controllerCases[] = {
    // 5 stays held while 3 is pressed: 3 wins and 5 does not fire again.
    {"HeldKeyTriggersOnce", {{1, {'5'}}, {4, {'5', '3'}}}, 3, 0, 0, "35"},
    {"ReleasedKeyTriggersAgain", {{1, {'5'}}, {1, {'3'}}, {1, {'5'}}}, 5, 0, 0, "5"},
    {"SeveralDigitsOnOneFrame", {{1, {'8', '3', '5'}}}, 8, 0, 0, "358"},
    {"ZeroLosesToADigit", {{1, {'0', '4'}}}, 4, 0, 0, "04"},
    {"ZeroBackToTheSheet", {{1, {'4'}}, {1, {}}, {1, {'0'}}}, 0, 0, 0, "0"},
    {"KeypadDigitsIgnored", {{1, {VK_NUMPAD0 + 5, VK_NUMPAD9}}}, 0, 0, 0, ""},
    {"LeftTo359", {{359, {left}}}, 0, 359, 0, ""},
    {"LeftWrapsAt360", {{360, {left}}}, 0, 0, 0, ""},
    {"RightOnceIsNegative", {{1, {right}}}, 0, -1, 0, ""},
    {"RightTo359", {{359, {right}}}, 0, -359, 0, ""},
    {"RightWrapsAt360", {{361, {right}}}, 0, -1, 0, ""},
    {"LeftAndRightFrom359", {{359, {left}}, {1, {left, right}}}, 0, -1, 0, ""},
    {"LeftAndRightElsewhere", {{5, {left}}, {3, {left, right}}}, 0, 5, 0, ""},
    {"UpThenDown", {{3, {up}}, {5, {down}}}, 0, 0, -2, ""},
    {"ResetAfterTheArrows", {{10, {left, up}}, {1, {left, up, 'R'}}}, 0, 0, 0, "R"},
    {"HeldResetLetsArrowsTurnAgain", {{10, {left}}, {3, {left, 'R'}}}, 0, 2, 0, "R"},
    {"ResetWithShift", {{4, {down}}, {1, {VK_SHIFT, 'R'}}}, 0, 0, 0, "R"},
    {"DigitsAndViewTogether", {{2, {'7', right}}, {1, {right}}}, 7, -3, 0, ""},
};

class ControllerTest : public testing::TestWithParam<ControllerCase> {};

TEST_P(ControllerTest, KeySequence)
{
    resetProgram();
    for (const Held& held : GetParam().sequence) {
        for (int frame = 0; frame < held.frames; ++frame) {
            std::memset(keyDown, 0, sizeof keyDown);
            for (WPARAM key : held.held)
                keyDown[key] = true;
            updateFrame();
        }
    }
    EXPECT_EQ(stepIndex, GetParam().step);
    EXPECT_EQ(viewYaw, GetParam().yaw);
    EXPECT_EQ(viewPitch, GetParam().pitch);
    std::string latched;
    for (int i = 0; i < 10; ++i) {
        if (keyLatch[i])
            latched += static_cast<char>('0' + i);
    }
    if (keyLatch[10])
        latched += 'R';
    EXPECT_EQ(latched, GetParam().latched);
}

INSTANTIATE_TEST_SUITE_P(Sequences, ControllerTest, testing::ValuesIn(controllerCases),
                         [](const testing::TestParamInfo<ControllerCase>& info) { return std::string(info.param.name); });

} // namespace
