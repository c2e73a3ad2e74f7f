#include "lesson/controller.h"

#include "lesson/guided_view.h"
#include "lesson/learner_options.h"
#include "lesson/pace.h"
#include "lesson/phase_jump.h"
#include "lesson/step_table.h"
#include "state/program_state.h"

int32_t stepIndex = 0;
bool keyLatch[11] = {};
int32_t viewYaw = 0;
int32_t viewPitch = 0;

namespace {

const int resetLatch = 10;
const unsigned char resetKey = 'R';

bool triggerKey(unsigned char key, int latch)
{
    return triggerWithLatch(key, keyLatch[latch]);
}

// C++ `%` truncates toward zero, so the result keeps the sign of the angle.
int32_t wrapDegrees(int32_t degrees)
{
    return degrees % 360;
}

// A drag turns the view one degree per 2 pixels, left and up as the Left
// and Up arrows do; an odd pixel waits for the next move. Adding n degrees
// and taking the remainder once gives what n one-degree turns give.
int32_t turnByDrag(int32_t angle, int32_t& pixels)
{
    const int32_t degrees = pixels / 2;
    pixels -= degrees * 2;
    return wrapDegrees(angle - degrees);
}

} // namespace

bool triggerWithLatch(unsigned char key, bool& latch)
{
    bool fired = false;
    if (keyDown[key] && !latch) {
        latch = true;
        fired = true;
    }
    if (!keyDown[key])
        latch = false;
    return fired;
}

void updateFrame()
{
    const bool tickDue = paceTickDue();

    if (triggerKey('0', 0))
        stepIndex = 0;

    for (int k = 1; k <= foldStepCount; ++k) {
        const bool started = triggerKey(static_cast<unsigned char>('0' + k), k);
        if (started)
            foldSteps[k].start();
        if (stepIndex == k && (started || tickDue)) {
            foldSteps[k].advance();
            if (started)
                noteStepStarted();
            else
                noteStepTicked();
        }
    }

    if (keyDown[VK_LEFT])
        viewYaw = wrapDegrees(viewYaw + 1);
    if (keyDown[VK_RIGHT])
        viewYaw = wrapDegrees(viewYaw - 1);
    if (keyDown[VK_UP])
        viewPitch = wrapDegrees(viewPitch + 1);
    if (keyDown[VK_DOWN])
        viewPitch = wrapDegrees(viewPitch - 1);
    viewYaw = turnByDrag(viewYaw, dragMoveX);
    viewPitch = turnByDrag(viewPitch, dragMoveY);

    movePaceKeys();

    if (triggerKey(resetKey, resetLatch)) {
        viewYaw = 0;
        viewPitch = 0;
        // The reset view owes nothing to a drag before it.
        dragMoveX = 0;
        dragMoveY = 0;
    }

    movePhaseKeys();
    moveOptionKeys();
    easeGuidedView();
}
