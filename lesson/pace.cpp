/*
 * Keeps the lesson's clock under the learner's keys. paceTickDue applies the pause and speed keys
 * and answers whether this frame may tick; the caller then reports through noteStepStarted or
 * noteStepTicked, which keep stepTick level with the ticks played. movePaceKeys comes after that,
 * since Backspace swaps the step and the scrub keys work on whichever step is then current. A step
 * back in time is a replay from the step's reset.
 */
#include "lesson/pace.h"

#include "lesson/controller.h"
#include "lesson/step_table.h"
#include "state/program_state.h"

bool lessonPaused = false;
int32_t lessonSlowdown = 0;
int32_t slowFrames = 0;
int32_t stepTick = 0;
bool paceLatch[6] = {};

namespace {

enum PaceAction { togglePause, slowDown, speedUp, stepBefore };

struct PaceKey {
    unsigned char key;
    PaceAction action;
};

// One entry per latch of paceLatch.
const PaceKey paceKeys[] = {
    {VK_SPACE, togglePause}, {VK_OEM_MINUS, slowDown}, {VK_SUBTRACT, slowDown},
    {VK_OEM_PLUS, speedUp},  {VK_ADD, speedUp},        {VK_BACK, stepBefore},
};
static_assert(sizeof paceKeys / sizeof paceKeys[0] == sizeof paceLatch, "one latch per pace key");

bool paceKeyFired(int index)
{
    return triggerWithLatch(paceKeys[index].key, paceLatch[index]);
}

void runAction(PaceAction action)
{
    switch (action) {
    case togglePause:
        lessonPaused = !lessonPaused;
        slowFrames = 0;
        break;
    case slowDown:
        if (lessonSlowdown < slowestSlowdown)
            ++lessonSlowdown;
        slowFrames = 0;
        break;
    case speedUp:
        if (lessonSlowdown > 0)
            --lessonSlowdown;
        slowFrames = 0;
        break;
    case stepBefore:
        // As the digit of that step would: its reset and first tick.
        if (stepIndex >= 2 && stepIndex <= foldStepCount) {
            // Read before start() runs, because a step's start, as in startStep2, sets stepIndex
            // itself.
            const int32_t before = stepIndex - 1;
            foldSteps[before].start();
            foldSteps[before].advance();
            noteStepStarted();
        }
        break;
    }
}

} // namespace

// The timelines are deterministic: the record at tick n is its reset
// followed by n ticks, bit for bit.
void replayStepTo(int32_t tick)
{
    foldSteps[stepIndex].start();
    stepTick = 0;
    while (stepTick < tick) {
        foldSteps[stepIndex].advance();
        ++stepTick;
    }
}

bool paceTickDue()
{
    for (int i = 0; i < static_cast<int>(sizeof paceLatch); ++i) {
        // The action is tested first, so this pass does not poll Backspace and its latch is left
        // for movePaceKeys.
        if (paceKeys[i].action != stepBefore && paceKeyFired(i))
            runAction(paceKeys[i].action);
    }
    if (lessonPaused)
        return false;
    // At lessonSlowdown 2 the limit is 4: three calls return false and the fourth ticks. At 0 it
    // is 1, so each unpaused call ticks.
    if (++slowFrames < (1 << lessonSlowdown))
        return false;
    slowFrames = 0;
    return true;
}

void noteStepStarted()
{
    stepTick = 1;
    slowFrames = 0;
}

void noteStepTicked()
{
    if (stepTick < foldSteps[stepIndex].ticks)
        ++stepTick;
}

void movePaceKeys()
{
    for (int i = 0; i < static_cast<int>(sizeof paceLatch); ++i) {
        if (paceKeys[i].action == stepBefore && paceKeyFired(i))
            runAction(stepBefore);
    }
    // Backspace may just have changed stepIndex, so the range is checked after it.
    if (!lessonPaused || stepIndex < 1 || stepIndex > foldStepCount)
        return;
    const int32_t forward = keyPresses[VK_OEM_PERIOD];
    const int32_t back = keyPresses[VK_OEM_COMMA];
    for (int32_t i = 0; i < forward && stepTick < foldSteps[stepIndex].ticks; ++i) {
        foldSteps[stepIndex].advance();
        ++stepTick;
    }
    // Forward has already run: from tick 10, two forward and three back give 12, then a replay to
    // 9. Five back from tick 3 stops at 1, the trigger's tick.
    if (back > 0 && stepTick > 1)
        replayStepTo(stepTick - back > 1 ? stepTick - back : 1);
}

const char* paceText()
{
    static const char* const pausedTexts[slowestSlowdown + 1] = {
        "Paused: Space goes on", "Paused at 1/2 speed: Space goes on", "Paused at 1/4 speed: Space goes on",
        "Paused at 1/8 speed: Space goes on"};
    static const char* const slowTexts[slowestSlowdown + 1] = {nullptr, "1/2 speed", "1/4 speed", "1/8 speed"};
    if (lessonSlowdown < 0 || lessonSlowdown > slowestSlowdown)
        return nullptr;
    return lessonPaused ? pausedTexts[lessonSlowdown] : slowTexts[lessonSlowdown];
}
