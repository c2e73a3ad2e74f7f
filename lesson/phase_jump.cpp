#include "lesson/phase_jump.h"

#include "lesson/controller.h"
#include "lesson/pace.h"
#include "lesson/phase_table.h"
#include "lesson/step_table.h"
#include "state/program_state.h"

namespace {

// The step set up at its reset and played to `tick`, as playing gives it;
// slow motion counts its frames from here.
void showTick(int step, int32_t tick)
{
    stepIndex = step;
    replayStepTo(tick);
    slowFrames = 0;
}

} // namespace

void jumpToNextPhase()
{
    if (const auto next = nextPhaseStart(stepIndex, stepTick))
        showTick(next->step, next->tick);
    else if (stepIndex >= 1 && stepIndex <= foldStepCount && stepTick < foldSteps[stepIndex].ticks)
        showTick(stepIndex, foldSteps[stepIndex].ticks);
}

void jumpToPhaseBack()
{
    if (stepIndex < 1 || stepIndex > foldStepCount)
        return;
    if (const auto back = previousPhaseStart(stepIndex, stepTick))
        showTick(back->step, back->tick);
    else
        stepIndex = 0;
}

void movePhaseKeys()
{
    const int forward = keyPresses[VK_NEXT] + keyPresses[VK_OEM_6];
    const int back = keyPresses[VK_PRIOR] + keyPresses[VK_OEM_4];
    for (int i = 0; i < forward; ++i)
        jumpToNextPhase();
    for (int i = 0; i < back; ++i)
        jumpToPhaseBack();
}
