#include "lesson/phase_jump.h"

#include "lesson/controller.h"
#include "lesson/pace.h"
#include "lesson/step_table.h"
#include "state/program_state.h"

int32_t phaseStartTick(const FoldPhase& phase)
{
    return phase.firstTick == 0 ? 1 : phase.firstTick + 1;
}

int currentPhaseIndex()
{
    if (stepIndex < 1 || stepIndex > foldStepCount)
        return -1;
    return static_cast<int>(&phaseAt(stepIndex, stepTick) - foldPhases);
}

void showPhaseStart(int index)
{
    const FoldPhase& phase = foldPhases[index];
    stepIndex = phase.step;
    replayStepTo(phaseStartTick(phase));
    slowFrames = 0;
}

void jumpToNextPhase()
{
    const int current = currentPhaseIndex();
    if (current + 1 < foldPhaseCount) {
        showPhaseStart(current + 1);
    } else if (stepTick < foldSteps[stepIndex].ticks) {
        replayStepTo(foldSteps[stepIndex].ticks);
        slowFrames = 0;
    }
}

void jumpToPhaseBack()
{
    const int current = currentPhaseIndex();
    if (current < 0)
        return;
    if (stepTick > phaseStartTick(foldPhases[current]))
        showPhaseStart(current);
    else if (current > 0)
        showPhaseStart(current - 1);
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
