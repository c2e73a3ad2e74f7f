#include "lesson/controller.h"

#include "app/window_proc.h"
#include "lesson/steps.h"

int32_t stepIndex = 0;
bool keyLatch[11] = {};
int32_t viewYaw = 0;
int32_t viewPitch = 0;

namespace {

const int resetLatch = 10;
const unsigned char resetKey = 'R';

struct StepOps {
    void (*start)();
    void (*advance)();
};

const StepOps stepOps[10] = {
    {nullptr, nullptr},
    {startStep1, advanceStep1},
    {startStep2, advanceStep2},
    {startStep3, advanceStep3},
    {startStep4, advanceStep4},
    {startStep5, advanceStep5},
    {startStep6, advanceStep6},
    {startStep7, advanceStep7},
    {startStep8, advanceStep8},
    {startStep9, advanceStep9},
};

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

    for (int k = 1; k <= 9; ++k) {
        if (triggerKey(static_cast<unsigned char>('0' + k), k))
            stepOps[k].start();
        if (stepIndex == k)
            stepOps[k].advance();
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
