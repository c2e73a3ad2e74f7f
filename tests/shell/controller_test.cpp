// updateFrame against the key table: one table of key sequences, each run
// from the start state, checked against stepIndex, the latches and the
// view angles.
#include "tests/shell/shell_support.h"

#include "app/window_proc.h"
#include "lesson/controller.h"
#include "lesson/pace.h"
#include "lesson/step_table.h"
#include "tests/lesson/records.h"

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
                         [](const testing::TestParamInfo<ControllerCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// --- The learner's pace: pause, slow motion, scrubbing, the step before -----------------

// `frames` updates with `held` down; on the first of them each key of
// `pressed` has also come down once since the last frame (as its key-down
// message, an auto-repeat too, counts it).
struct PaceFrames {
    int frames;
    std::vector<WPARAM> held;
    std::vector<WPARAM> pressed = {};
};

struct PaceCase {
    const char* name;
    std::vector<PaceFrames> sequence;
    int32_t step;
    int32_t tick; // the current step's record is its reset and this many ticks
    bool paused;
    int32_t slowdown;
};

const WPARAM space = VK_SPACE, slower = VK_OEM_MINUS, faster = VK_OEM_PLUS, back = VK_BACK;
const WPARAM tickForward = VK_OEM_PERIOD, tickBack = VK_OEM_COMMA;

// Frames with no key down.
PaceFrames playFor(int frames)
{
    return {frames, {}};
}

const PaceCase paceCases[] = {
    // A digit starts its step with its first tick; each frame adds one.
    {"OneTickAFrame", {{1, {'3'}}, playFor(10)}, 3, 11, false, 0},
    // Space is seen before the frame's tick: that tick is already held.
    {"PauseHoldsTheStep", {{1, {'3'}}, playFor(10), {1, {space}}, playFor(50)}, 3, 11, true, 0},
    {"HeldSpacePausesOnce", {{1, {'3'}}, {20, {space}}}, 3, 1, true, 0},
    {"SpaceGoesOn", {{1, {'3'}}, {1, {space}}, playFor(5), {1, {space}}, playFor(4)}, 3, 6, false, 0},
    {"TickForward", {{1, {space}}, {1, {'6'}}, {1, {}, {tickForward}}, {1, {}, {tickForward}}}, 6, 3, true, 0},
    // Auto-repeat: every key-down since the last frame is a tick.
    {"RepeatsScrubForward",
     {{1, {space}}, {1, {'6'}}, {1, {tickForward}, {tickForward}}, {3, {tickForward}}},
     6,
     2,
     true,
     0},
    {"ForwardThenBack",
     {{1, {'5'}}, playFor(99), {1, {space}}, {1, {}, {tickForward}}, {1, {}, {tickBack}}},
     5,
     100,
     true,
     0},
    {"BackStopsAtTheFirstTick",
     {{1, {'4'}},
      playFor(3),
      {1, {space}},
      {1, {}, {tickBack}},
      {1, {}, {tickBack}},
      {1, {}, {tickBack}},
      {1, {}, {tickBack}},
      {1, {}, {tickBack}}},
     4,
     1,
     true,
     0},
    {"ForwardStopsAtTheLastTick",
     {{1, {space}}, {1, {'6'}}, {1, {}, std::vector<WPARAM>(80, tickForward)}},
     6,
     69,
     true,
     0},
    {"BackFromTheEnd", {{1, {'6'}}, playFor(200), {1, {space}}, {1, {}, {tickBack}}}, 6, 68, true, 0},
    {"NoScrubWhileRunning", {{1, {'3'}}, {1, {}, {tickForward}}, {1, {}, {tickBack}}}, 3, 3, false, 0},
    {"NoScrubOnTheSheet", {{1, {space}}, {1, {}, {tickForward}}, {1, {}, {tickBack}}}, 0, 0, true, 0},
    // A digit while paused: reset and first tick, and still paused.
    {"DigitWhilePaused", {{1, {'3'}}, playFor(30), {1, {space}}, {1, {'7'}}, playFor(20)}, 7, 1, true, 0},
    {"DigitRestartsWhilePaused",
     {{1, {space}}, {1, {'2'}}, {9, {}, {tickForward}}, {1, {}}, {1, {'2'}}},
     2,
     1,
     true,
     0},
    // Slow motion: the trigger's tick, then one every 2nd, 4th, 8th frame.
    {"HalfSpeed", {{1, {slower}}, {1, {'3'}}, playFor(9)}, 3, 5, false, 1},
    {"QuarterSpeed", {{1, {slower}}, playFor(1), {1, {VK_SUBTRACT}}, {1, {'3'}}, playFor(11)}, 3, 3, false, 2},
    {"EighthSpeed",
     {{1, {slower}}, playFor(1), {1, {slower}}, playFor(1), {1, {slower}}, {1, {'3'}}, playFor(16)},
     3,
     3,
     false,
     3},
    {"NoSlowerThanAnEighth",
     {{1, {slower}},
      playFor(1),
      {1, {slower}},
      playFor(1),
      {1, {slower}},
      playFor(1),
      {1, {slower}},
      playFor(1),
      {1, {VK_SUBTRACT}}},
     0,
     0,
     false,
     3},
    {"HeldMinusSlowsOnce", {{30, {slower}}}, 0, 0, false, 1},
    {"FasterBackTo1x",
     {{1, {slower}},
      playFor(1),
      {1, {slower}},
      playFor(1),
      {1, {faster}},
      playFor(1),
      {1, {VK_ADD}},
      playFor(1),
      {1, {faster}}},
     0,
     0,
     false,
     0},
    // Step 3 at a quarter: 226 ticks take 1 + 225 * 4 frames, not 226.
    {"QuarterSpeedStep3Before", {{1, {slower}}, playFor(1), {1, {slower}}, {1, {'3'}}, playFor(899)}, 3, 225, false, 2},
    {"QuarterSpeedStep3Done", {{1, {slower}}, playFor(1), {1, {slower}}, {1, {'3'}}, playFor(900)}, 3, 226, false, 2},
    // Backspace: the step before, from its start; none before step 2.
    {"BackFromTheSheet", {{1, {back}}, playFor(3)}, 0, 0, false, 0},
    {"BackFromStep1", {{1, {'1'}}, playFor(5), {1, {back}}}, 1, 7, false, 0},
    {"BackFromStep2", {{1, {'2'}}, playFor(5), {1, {back}}}, 1, 1, false, 0},
    {"BackFromStep9", {{1, {'9'}}, playFor(5), {1, {back}}, playFor(4)}, 8, 5, false, 0},
    {"BackTwice", {{1, {'6'}}, {1, {back}}, {1, {}}, {1, {back}}}, 4, 1, false, 0},
    {"HeldBackspaceGoesBackOnce", {{1, {'6'}}, {10, {back}}}, 5, 10, false, 0},
    {"BackWhilePaused", {{1, {'5'}}, {1, {space}}, {1, {back}}, playFor(10)}, 4, 1, true, 0},
};

// Step k's record after its reset and `ticks` ticks, made aside: the record
// and stepIndex are put back as they were.
std::vector<uint8_t> recordAfter(int32_t k, int32_t ticks)
{
    const StepRecordBytes& record = stepRecords[k];
    const std::vector<uint8_t> saved(static_cast<uint8_t*>(record.bytes),
                                     static_cast<uint8_t*>(record.bytes) + record.size);
    const int32_t savedStep = stepIndex;
    foldSteps[k].start();
    for (int32_t t = 0; t < ticks; ++t)
        foldSteps[k].advance();
    std::vector<uint8_t> made(static_cast<uint8_t*>(record.bytes), static_cast<uint8_t*>(record.bytes) + record.size);
    std::memcpy(record.bytes, saved.data(), record.size);
    stepIndex = savedStep;
    return made;
}

std::vector<uint8_t> currentRecord()
{
    const StepRecordBytes& record = stepRecords[stepIndex];
    return {static_cast<uint8_t*>(record.bytes), static_cast<uint8_t*>(record.bytes) + record.size};
}

class PaceTest : public testing::TestWithParam<PaceCase> {};

TEST_P(PaceTest, KeySequence)
{
    const PaceCase& c = GetParam();
    resetProgram();
    for (const PaceFrames& run : c.sequence) {
        for (int frame = 0; frame < run.frames; ++frame) {
            std::memset(keyDown, 0, sizeof keyDown);
            for (WPARAM key : run.held)
                keyDown[key] = true;
            if (frame == 0) {
                for (WPARAM key : run.pressed)
                    ++keyPresses[key];
            }
            updateFrame();
            std::memset(keyPresses, 0, sizeof keyPresses);
        }
    }
    EXPECT_EQ(stepIndex, c.step);
    EXPECT_EQ(stepTick, c.tick);
    EXPECT_EQ(lessonPaused, c.paused);
    EXPECT_EQ(lessonSlowdown, c.slowdown);
    if (c.step > 0) {
        EXPECT_TRUE(currentRecord() == recordAfter(c.step, c.tick))
            << "step " << c.step << "'s record is not the one of tick " << c.tick;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, PaceTest, testing::ValuesIn(paceCases),
                         [](const testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.name); });

// While paused the record does not change by a bit, however long.
TEST(PauseTest, HoldsEveryFieldBitForBit)
{
    for (int32_t k = 1; k <= foldStepCount; ++k) {
        resetProgram();
        keyDown['0' + k] = true;
        updateFrame();
        keyDown['0' + k] = false;
        for (int frame = 0; frame < foldSteps[k].ticks / 2; ++frame)
            updateFrame();
        keyDown[VK_SPACE] = true;
        updateFrame();
        const std::vector<uint8_t> paused = currentRecord();
        keyDown[VK_SPACE] = false;
        for (int frame = 0; frame < 600; ++frame) {
            keyDown[VK_LEFT] = frame % 2 == 0; // the view turns meanwhile
            updateFrame();
            ASSERT_TRUE(currentRecord() == paused) << "step " << k << " changed on paused frame " << frame;
        }
        EXPECT_NE(viewYaw, 0);
    }
}

// A tick forward and a tick back give back the very record, at every tick
// of every step.
TEST(ScrubTest, BackAfterForwardIsTheSameRecord)
{
    for (int32_t k = 1; k <= foldStepCount; ++k) {
        resetProgram();
        keyDown[VK_SPACE] = true;
        updateFrame();
        keyDown[VK_SPACE] = false;
        keyDown['0' + k] = true;
        updateFrame();
        keyDown['0' + k] = false;
        for (int32_t tick = 1; tick < foldSteps[k].ticks; ++tick) {
            const std::vector<uint8_t> before = currentRecord();
            keyPresses[VK_OEM_PERIOD] = 1;
            updateFrame();
            keyPresses[VK_OEM_PERIOD] = 0;
            keyPresses[VK_OEM_COMMA] = 1;
            updateFrame();
            keyPresses[VK_OEM_COMMA] = 0;
            ASSERT_TRUE(currentRecord() == before) << "step " << k << " at tick " << tick;
            keyPresses[VK_OEM_PERIOD] = 1;
            updateFrame();
            keyPresses[VK_OEM_PERIOD] = 0;
        }
        EXPECT_EQ(stepTick, foldSteps[k].ticks);
    }
}
