#include "lesson/controller.h"

#include "state/program_state.h"
#include "lesson/step_table.h"

int32_t stepIndex = 0;
bool keyLatch[11] = {};
int32_t viewYaw = 0;
int32_t viewPitch = 0;

namespace {

const int resetLatch = 10;
const unsigned char resetKey = 'R';

// A held trigger key fires once, on the first frame that sees it down, and
// again only after some frame has seen it up.
bool triggerKey(unsigned char key, int latch)
{
    bool fired = false;
    if (keyDown[key] && !keyLatch[latch]) {
        keyLatch[latch] = true;
        fired = true;
    }
    if (!keyDown[key])
        keyLatch[latch] = false;
    return fired;
}

// C++ `%` truncates toward zero, so the result keeps the sign of the angle.
int32_t wrapDegrees(int32_t degrees)
{
    return degrees % 360;
}

} // namespace

void updateFrame()
{
    if (triggerKey('0', 0))
        stepIndex = 0;

    for (int k = 1; k <= foldStepCount; ++k) {
        if (triggerKey(static_cast<unsigned char>('0' + k), k))
            foldSteps[k].start();
        if (stepIndex == k)
            foldSteps[k].advance();
    }

    if (keyDown[VK_LEFT])
        viewYaw = wrapDegrees(viewYaw + 1);
    if (keyDown[VK_RIGHT])
        viewYaw = wrapDegrees(viewYaw - 1);
    if (keyDown[VK_UP])
        viewPitch = wrapDegrees(viewPitch + 1);
    if (keyDown[VK_DOWN])
        viewPitch = wrapDegrees(viewPitch - 1);

    if (triggerKey(resetKey, resetLatch)) {
        viewYaw = 0;
        viewPitch = 0;
    }
}
