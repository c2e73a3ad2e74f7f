// The caption of every phase boundary of every step, as the lesson plays
// forward, scrubs back and jumps a phase at a time; phase jumps land on the
// phase's first tick with the record that playing gives there, bit for bit;
// the guided view's ease.
#include "lesson/caption.h"
#include "lesson/controller.h"
#include "lesson/guided_view.h"
#include "lesson/learner_options.h"
#include "lesson/pace.h"
#include "lesson/phase_jump.h"
#include "lesson/phase_table.h"
#include "lesson/step_table.h"
#include "state/program_state.h"
#include "tests/lesson/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each step's phase boundaries: the last tick of a phase and the first of
// the next, as the phase table's bounds give them ("3a" runs to 66, "3b"
// starts at 67).
struct Boundary {
    int step;
    int32_t tick;
    const char* phase;
};

// The rows must stay in step order with ticks rising within a step: the forward test only plays on
// to the next tick and the backward test walks the table from its end.
const Boundary boundaries[] = {
    {1, 1, "1"},    {1, 181, "1"},  {2, 1, "2"},    {2, 181, "2"},  {3, 1, "3a"},   {3, 66, "3a"},  {3, 67, "3b"},
    {3, 156, "3b"}, {3, 157, "3c"}, {3, 226, "3c"}, {4, 1, "4a"},   {4, 181, "4a"}, {4, 182, "4b"}, {4, 271, "4b"},
    {4, 272, "4c"}, {4, 341, "4c"}, {5, 1, "5a"},   {5, 72, "5a"},  {5, 73, "5b"},  {5, 432, "5b"}, {5, 433, "5c"},
    {5, 503, "5c"}, {6, 1, "6"},    {6, 69, "6"},   {7, 1, "7a"},   {7, 181, "7a"}, {7, 182, "7b"}, {7, 249, "7b"},
    {8, 1, "8a"},   {8, 31, "8a"},  {8, 32, "8b"},  {8, 163, "8b"}, {8, 164, "8c"}, {8, 183, "8c"}, {9, 1, "9a"},
    {9, 81, "9a"},  {9, 82, "9b"},  {9, 181, "9b"},
};

// The lesson's start state, for a test that runs after others in one
// process.
class LessonTest : public testing::Test {
protected:
    // The lesson keeps its state in globals, so a pause, a held key or an option left on by one
    // test would carry into the next without this reset.
    void SetUp() override
    {
        std::memset(keyDown, 0, sizeof keyDown);
        std::memset(keyPresses, 0, sizeof keyPresses);
        std::memset(keyLatch, 0, sizeof keyLatch);
        std::memset(paceLatch, 0, sizeof paceLatch);
        std::memset(optionLatch, 0, sizeof optionLatch);
        stepIndex = 0;
        stepTick = 0;
        viewYaw = viewPitch = 0;
        dragMoveX = dragMoveY = 0;
        lessonPaused = false;
        lessonSlowdown = 0;
        slowFrames = 0;
        captionsShown = paperTwoColoured = guidedViewOn = false;
        optionSwitches = 0;
        resetGuidedView();
    }
};

// The fixtures add nothing of their own; they give each group of tests its name and the same reset
// start state.
class Caption : public LessonTest {};
class PhaseJump : public LessonTest {};
class GuidedView : public LessonTest {};
class LearnerOptions : public LessonTest {};

std::string label(const FoldPhase& phase)
{
    std::string text = std::to_string(phase.step);
    // A letter of 0 marks a step with a single phase. Appending it would put a zero character in
    // the string, and "6" would no longer compare equal.
    if (phase.letter != 0)
        text += phase.letter;
    return text;
}

const FoldPhase& phaseLabelled(const char* name)
{
    for (const FoldPhase& phase : foldPhases) {
        if (label(phase) == name)
            return phase;
    }
    // ASSERT macros cannot be used in a function that returns a value, so a missing label is
    // recorded as a failure and the first phase stands in to keep the reference valid.
    ADD_FAILURE() << "no phase " << name;
    return foldPhases[0];
}

// The phase whose sentence the caption shows, by its label.
std::string captionPhase()
{
    const LessonCaption caption = currentCaption();
    for (const FoldPhase& phase : foldPhases) {
        // Both sentences are C strings, so this compares pointers: the caption has to hand out the
        // phase table's own string, and a copy with the same text would not match.
        if (phase.step == stepIndex && phase.caption == caption.sentence)
            return label(phase);
    }
    // No label starts with a bracket, so this result fails the comparison and the message shows
    // which caption was up instead.
    return std::string("(") + caption.title + ": " + caption.sentence + ")";
}

void pressFor(unsigned char key, int presses = 1)
{
    // The count is kept in a byte, so 255 is the most one frame can carry and 256 would wrap to
    // none. Longer moves call this in a loop.
    keyPresses[key] = static_cast<uint8_t>(presses);
    updateFrame();
    keyPresses[key] = 0;
}

void triggerStep(int step)
{
    keyDown['0' + step] = true;
    updateFrame();
    keyDown['0' + step] = false;
    // This second frame runs with the key up, so the release is seen. While the lesson plays, it
    // also costs a frame of playing.
    updateFrame();
}

// The key goes up after the frame, so the release is seen only by the next frame that runs. Two
// taps of one key with no frame between them would look like a single hold.
void tapKey(unsigned char key)
{
    keyDown[key] = true;
    updateFrame();
    keyDown[key] = false;
}

// The record of `step` after its reset and `ticks` ticks, played.
std::vector<unsigned char> playedRecord(int step, int32_t ticks)
{
    const StepRecordBytes& record = stepRecords[step];
    // start() and advance() work on the live record that the lesson itself is using, so its bytes
    // are set aside here and put back below. Only the record is restored: the helper relies on
    // those calls changing nothing else the tests read.
    std::vector<unsigned char> saved(static_cast<unsigned char*>(record.bytes),
                                     static_cast<unsigned char*>(record.bytes) + record.size);
    foldSteps[step].start();
    for (int32_t i = 0; i < ticks; ++i)
        foldSteps[step].advance();
    std::vector<unsigned char> played(static_cast<unsigned char*>(record.bytes),
                                      static_cast<unsigned char*>(record.bytes) + record.size);
    std::memcpy(record.bytes, saved.data(), record.size);
    return played;
}

std::vector<unsigned char> currentRecord()
{
    const StepRecordBytes& record = stepRecords[stepIndex];
    // The pointers cannot become bytes, so the braces pick the constructor that copies a range. On
    // the flat sheet the range is null with size 0, which gives an empty vector.
    return {static_cast<unsigned char*>(record.bytes), static_cast<unsigned char*>(record.bytes) + record.size};
}

TEST_F(Caption, EachBoundaryShowsItsPhase)
{
    for (const Boundary& b : boundaries) {
        // The caption is asked for directly by step and tick here, with no frame run; the next two
        // tests reach the same rows through the keys.
        const LessonCaption caption = lessonCaption(b.step, b.tick);
        const FoldPhase& phase = phaseLabelled(b.phase);
        EXPECT_EQ(caption.sentence, phase.caption) << "step " << b.step << " tick " << b.tick;
        EXPECT_EQ(std::string(caption.title), "Step " + std::to_string(b.step) + ": " + foldSteps[b.step].name);
    }
    // The flat sheet belongs to no phase, so only telling words of its caption are checked.
    const LessonCaption sheet = lessonCaption(0, 0);
    EXPECT_NE(std::strstr(sheet.sentence, "Press 1"), nullptr) << sheet.sentence;
    EXPECT_NE(std::strstr(sheet.title, "white side up"), nullptr) << sheet.title;
}

TEST_F(Caption, FollowsTheLessonPlayedForward)
{
    for (int step = 1; step <= foldStepCount; ++step) {
        keyDown['0' + step] = true;
        updateFrame();
        // The digit is released without a frame of its own, unlike in triggerStep, so that playing
        // does not run past tick 1 before the first row is checked.
        keyDown['0' + step] = false;
        for (const Boundary& b : boundaries) {
            if (b.step != step)
                continue;
            while (stepTick < b.tick)
                updateFrame();
            EXPECT_EQ(captionPhase(), b.phase) << "step " << step << " tick " << stepTick;
        }
    }
}

TEST_F(Caption, FollowsTheLessonScrubbedBack)
{
    // Paused, the tick moves only by the keys pressed below, so the frames in between cannot push
    // it forward again.
    tapKey(VK_SPACE);
    for (int step = 1; step <= foldStepCount; ++step) {
        triggerStep(step);
        pressFor(VK_OEM_PERIOD, 255);
        // One press of 255 does not reach the end of the longer steps: step 5 has 503 ticks and
        // needs a second.
        while (stepTick < foldSteps[step].ticks)
            pressFor(VK_OEM_PERIOD, 255);
        // The index is signed because the loop ends by going below 0, which an unsigned one never
        // does. For step 5 the ticks visited are 503, 433, 432, 73, 72 and 1.
        for (int i = static_cast<int>(sizeof boundaries / sizeof boundaries[0]) - 1; i >= 0; --i) {
            const Boundary& b = boundaries[i];
            if (b.step != step)
                continue;
            while (stepTick > b.tick)
                pressFor(VK_OEM_COMMA);
            // Stepping back one tick a frame must hit the row's tick exactly; stopping below it
            // would test another pose, perhaps in another phase.
            ASSERT_EQ(stepTick, b.tick);
            EXPECT_EQ(captionPhase(), b.phase) << "step " << step << " tick " << stepTick;
        }
    }
}

// Where PageDown lands from the flat sheet on, press after press: each
// phase's first tick, then the lesson's last.
struct Landing {
    int step;
    int32_t tick;
    const char* phase;
};

const Landing forwardLandings[] = {
    {1, 1, "1"},    {2, 1, "2"},   {3, 1, "3a"},   {3, 67, "3b"},  {3, 157, "3c"}, {4, 1, "4a"},   {4, 182, "4b"},
    {4, 272, "4c"}, {5, 1, "5a"},  {5, 73, "5b"},  {5, 433, "5c"}, {6, 1, "6"},    {7, 1, "7a"},   {7, 182, "7b"},
    {8, 1, "8a"},   {8, 32, "8b"}, {8, 164, "8c"}, {9, 1, "9a"},   {9, 82, "9b"},  {9, 181, "9b"},
};

void expectLanding(const Landing& l, const char* key)
{
    EXPECT_EQ(stepIndex, l.step) << key;
    EXPECT_EQ(stepTick, l.tick) << key << " to " << l.phase;
    EXPECT_EQ(captionPhase(), l.phase) << key;
    // The jump's record must equal one built by resetting the step and advancing it tick by tick.
    // Comparing inside EXPECT_TRUE keeps a failure from printing the raw bytes.
    EXPECT_TRUE(currentRecord() == playedRecord(l.step, l.tick)) << key << " to " << l.phase << ": the record";
}

TEST_F(PhaseJump, ForwardThroughTheLessonAndBackPaused)
{
    tapKey(VK_SPACE);
    ASSERT_TRUE(lessonPaused);
    // The last row is no phase start: from 9b's first tick, 82, there is no next phase, and the
    // press goes to the step's end at 181.
    for (const Landing& l : forwardLandings) {
        pressFor(VK_NEXT);
        expectLanding(l, "PageDown");
        updateFrame();
        EXPECT_EQ(stepTick, l.tick) << "paused, it stays where it landed";
    }
    pressFor(VK_NEXT);
    EXPECT_EQ(stepIndex, 9);
    EXPECT_EQ(stepTick, 181) << "past the last phase nothing moves";

    // Back: from the lesson's end to 9b's start, then each phase's start
    // before it, then the flat sheet.
    const int count = static_cast<int>(sizeof forwardLandings / sizeof forwardLandings[0]);
    // The last row is where the lesson already stands, so the walk back begins one row earlier, at
    // 9b's tick 82.
    for (int i = count - 2; i >= 0; --i) {
        pressFor(VK_PRIOR);
        expectLanding(forwardLandings[i], "PageUp");
    }
    pressFor(VK_PRIOR);
    EXPECT_EQ(stepIndex, 0);
    pressFor(VK_PRIOR);
    EXPECT_EQ(stepIndex, 0) << "before the flat sheet there is nothing";
}

TEST_F(PhaseJump, BracketsJumpAsThePageKeys)
{
    tapKey(VK_SPACE);
    // Three presses within one frame count as three jumps: from the flat sheet to 1, then 2, then
    // 3a.
    pressFor(VK_OEM_6, 3);
    expectLanding({3, 1, "3a"}, "] three times");
    pressFor(VK_OEM_4);
    expectLanding({2, 1, "2"}, "[");
}

TEST_F(PhaseJump, BackWithinAPhaseGoesToItsStartThenTheOneBefore)
{
    tapKey(VK_SPACE);
    triggerStep(5);
    while (stepTick < 200)
        pressFor(VK_OEM_PERIOD, 255);
    // The presses of 255 overshoot, so the step is replayed to exactly 200, a tick well inside 5b,
    // which runs from 73 to 432.
    replayStepTo(200);
    pressFor(VK_PRIOR);
    expectLanding({5, 73, "5b"}, "PageUp from 5b's tick 200");

    // From 5c's start PageUp twice reaches 5a.
    pressFor(VK_NEXT);
    expectLanding({5, 433, "5c"}, "PageDown");
    pressFor(VK_PRIOR);
    expectLanding({5, 73, "5b"}, "PageUp from 5c's start");
    pressFor(VK_PRIOR);
    expectLanding({5, 1, "5a"}, "PageUp again");
}

TEST_F(PhaseJump, PlayingPlaysOnFromTheLanding)
{
    triggerStep(3);
    pressFor(VK_NEXT);
    expectLanding({3, 67, "3b"}, "PageDown while playing");
    updateFrame();
    // The landing frame stayed on 67 and the next one plays a single tick, so a jump neither
    // swallows nor adds a tick.
    EXPECT_EQ(stepTick, 68);
    EXPECT_TRUE(currentRecord() == playedRecord(3, 68));
}

TEST_F(GuidedView, EasesToThePanelViewAndBackWithoutJumps)
{
    const FoldPhase& squash = phaseLabelled("3c");
    // With a panel yaw of 0 the ease would have nothing to show and the checks below would mean
    // little.
    ASSERT_NE(squash.view.yaw, 0);
    tapKey('V');
    ASSERT_TRUE(guidedViewOn);
    tapKey(VK_SPACE);
    triggerStep(3);
    pressFor(VK_NEXT, 2);
    ASSERT_EQ(captionPhase(), "3c");
    // The jump's frame was the ease's first.
    float lastYaw = guidedYaw;
    // Frame 1 was the jump's, this loop runs frames 2 to guidedEaseFrames - 1, and the update
    // after it is the last, which must arrive exactly on the panel's view.
    for (int frame = 2; frame < guidedEaseFrames; ++frame) {
        updateFrame();
        EXPECT_LT(std::fabs(guidedYaw - lastYaw), 2.0f) << "frame " << frame;
        EXPECT_NE(guidedYaw, static_cast<float>(squash.view.yaw)) << "frame " << frame << ": not there yet";
        lastYaw = guidedYaw;
    }
    updateFrame();
    EXPECT_EQ(guidedYaw, static_cast<float>(squash.view.yaw));
    EXPECT_EQ(guidedPitch, static_cast<float>(squash.view.pitch));
    EXPECT_EQ(viewYaw, 0) << "the learner's own view is not touched";

    // The phase ends (the step's last tick): back to the learner's view.
    pressFor(VK_OEM_PERIOD, 255);
    // 3c ends at tick 226, so the 255 presses stop there. The caption still counts that tick as
    // 3c, but the guided view already lets go.
    ASSERT_EQ(stepTick, squash.lastTick);
    for (int frame = 0; frame < guidedEaseFrames; ++frame)
        updateFrame();
    EXPECT_EQ(guidedYaw, 0.0f);
    EXPECT_EQ(guidedPitch, 0.0f);
    EXPECT_EQ(guidedZoom, 1.0f);

    // Switched off in the middle of a guided phase: back as well.
    pressFor(VK_OEM_COMMA, 10);
    for (int frame = 0; frame < guidedEaseFrames; ++frame)
        updateFrame();
    ASSERT_EQ(guidedYaw, static_cast<float>(squash.view.yaw));
    tapKey('V');
    for (int frame = 0; frame < guidedEaseFrames; ++frame)
        updateFrame();
    EXPECT_EQ(guidedYaw, 0.0f);
}

TEST_F(GuidedView, OffItAddsNothing)
{
    tapKey(VK_SPACE);
    triggerStep(3);
    // This is the same way into 3c as in the test above, but without V, and with twice the ease's
    // frames so that a late start would show too.
    pressFor(VK_NEXT, 2);
    for (int frame = 0; frame < 2 * guidedEaseFrames; ++frame)
        updateFrame();
    EXPECT_EQ(guidedYaw, 0.0f);
    EXPECT_EQ(guidedPitch, 0.0f);
    EXPECT_EQ(guidedZoom, 1.0f);
}

TEST_F(LearnerOptions, KeysSwitchOnceAHoldAndCountTheSwitches)
{
    keyDown['C'] = true;
    updateFrame();
    // The key is still down in this second frame; a switch per frame rather than per hold would
    // turn the captions off again.
    updateFrame();
    EXPECT_TRUE(captionsShown);
    keyDown['C'] = false;
    updateFrame();
    tapKey('P');
    EXPECT_TRUE(paperTwoColoured);
    tapKey('C');
    EXPECT_FALSE(captionsShown);
    // Captions on, paper coloured, captions off: switching off counts as well.
    EXPECT_EQ(optionSwitches, 3);
}

struct ColourCase {
    const char* text;
    bool good;
    bool coloured;
    PaperRgb colour;
};

TEST_F(LearnerOptions, PaperColoursAsTheExporterNamesThem)
{
    // "none" is accepted but means no colour, so its colour is not compared. "#10fF20" mixes cases
    // and reads as 16, 255, 32; five digits or a letter past f are refused.
    const ColourCase cases[] = {
        {"none", true, false, {}},
        {"grey", true, true, {208, 208, 208}},
        {"GRAY", true, true, {208, 208, 208}},
        {"red", true, true, {230, 90, 80}},
        {"pink", true, true, {240, 160, 190}},
        {"#10fF20", true, true, {16, 255, 32}},
        {"#10ff2", false, false, {}},
        {"#10ff2g", false, false, {}},
        {"crimson", false, false, {}},
        {"", false, false, {}},
    };
    for (const ColourCase& c : cases) {
        bool coloured = false;
        // No case expects 1, 2, 3, so a parse that reports success without writing the colour is
        // caught.
        PaperRgb colour = {1, 2, 3};
        EXPECT_EQ(parsePaperColour(c.text, coloured, colour), c.good) << c.text;
        // What a refused text leaves in the outputs is not checked.
        if (!c.good)
            continue;
        EXPECT_EQ(coloured, c.coloured) << c.text;
        if (c.coloured) {
            EXPECT_EQ(colour.r, c.colour.r) << c.text;
            EXPECT_EQ(colour.g, c.colour.g) << c.text;
            EXPECT_EQ(colour.b, c.colour.b) << c.text;
            // Room for '#', six digits and the closing zero.
            char name[8];
            bool again = false;
            PaperRgb back = {};
            // The name given for a colour need not be the text it was read from, but reading it
            // back must give the same colour.
            ASSERT_TRUE(parsePaperColour(paperColourName(colour, name), again, back)) << name;
            EXPECT_TRUE(back.r == colour.r && back.g == colour.g && back.b == colour.b) << name;
        }
    }
}

} // namespace
