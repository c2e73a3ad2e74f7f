/*
 * Flattens the step plans into one list of phases and finds the learner's place in it.
 * phaseIndexAt turns a step and tick into an index, and since the list runs in lesson order, the
 * phase after or before is the neighbouring index, even across a step boundary.
 */
#include "lesson/phase_table.h"

#include "lesson/step_table.h"

namespace {

// Every step's phases in step order, lettered when a step has several.
std::array<FoldPhase, foldPhaseCount> collectPhases()
{
    std::array<FoldPhase, foldPhaseCount> all{};
    size_t n = 0;
    for (int step = 1; step <= foldStepCount; ++step) {
        const StepPlan& plan = *stepPlans[step];
        for (int i = 0; i < plan.phaseCount && n < all.size(); ++i, ++n) {
            const StepPhase& phase = plan.phases[i];
            const char letter = plan.phaseCount == 1 ? '\0' : static_cast<char>('a' + i);
            all[n] = {step,          letter,    plan.phaseFirstTick(i), plan.phaseLastTick(i), phase.kind,
                      phase.caption, phase.view};
        }
    }
    return all;
}

} // namespace

const std::array<FoldPhase, foldPhaseCount> foldPhases = collectPhases();

int phaseIndexAt(int step, int32_t tick)
{
    int found = 0;
    for (int i = 0; i < foldPhaseCount; ++i) {
        const FoldPhase& phase = foldPhases[i];
        // The last match wins. With phases from 0 to 67 and 67 to 158, tick 67 still gives the
        // first and tick 68 the second; the test for 0 lets tick 0 match. A step not in the list
        // gives index 0.
        if (phase.step == step && (phase.firstTick < tick || phase.firstTick == 0))
            found = i;
    }
    return found;
}

const FoldPhase& phaseAt(int step, int32_t tick)
{
    return foldPhases[phaseIndexAt(step, tick)];
}

int32_t phaseStartTick(int phaseIndex)
{
    return foldPhases[phaseIndex].firstTick + 1;
}

std::optional<PhaseStart> nextPhaseStart(int step, int32_t tick)
{
    if (step == 0)
        return PhaseStart{foldPhases[0].step, phaseStartTick(0)};
    if (step < 1 || step > foldStepCount)
        return std::nullopt;
    const int next = phaseIndexAt(step, tick) + 1;
    if (next >= foldPhaseCount)
        return std::nullopt;
    return PhaseStart{foldPhases[next].step, phaseStartTick(next)};
}

std::optional<PhaseStart> previousPhaseStart(int step, int32_t tick)
{
    if (step < 1 || step > foldStepCount)
        return std::nullopt;
    const int current = phaseIndexAt(step, tick);
    // For a phase starting on tick 68, tick 70 goes back to 68, while 68 itself goes on to the
    // phase before.
    if (tick > phaseStartTick(current))
        return PhaseStart{step, phaseStartTick(current)};
    if (current == 0)
        return std::nullopt;
    return PhaseStart{foldPhases[current - 1].step, phaseStartTick(current - 1)};
}
