/*
 * Eases guidedYaw, guidedPitch and guidedZoom towards the view guidedTarget gives. Each
 * easeGuidedView call compares that target with the one it is heading for, starts again from the
 * values now shown if it differs, and takes one step. easeFrame equal to guidedEaseFrames means
 * that no ease is under way.
 */
#include "lesson/guided_view.h"

#include "lesson/controller.h"
#include "lesson/learner_options.h"
#include "lesson/pace.h"
#include "lesson/phase_table.h"
#include "lesson/step_table.h"

float guidedYaw = 0.0f;
float guidedPitch = 0.0f;
float guidedZoom = 1.0f;

namespace {

GuidedTarget easeFrom = {0.0f, 0.0f, 1.0f};
GuidedTarget easeTo = {0.0f, 0.0f, 1.0f};
int32_t easeFrame = guidedEaseFrames;

bool sameTarget(const GuidedTarget& a, const GuidedTarget& b)
{
    return a.yaw == b.yaw && a.pitch == b.pitch && a.zoom == b.zoom;
}

// Slow at both ends: smoothstep.
float eased(float from, float to, float t)
{
    // The weight is 0 at t = 0, 0.028 at 0.1, 0.5 at 0.5 and 1 at t = 1.
    return from + (to - from) * (t * t * (3.0f - 2.0f * t));
}

} // namespace

GuidedTarget guidedTarget()
{
    const GuidedTarget own = {0.0f, 0.0f, 1.0f};
    if (!guidedViewOn || stepIndex < 1 || stepIndex > foldStepCount)
        return own;
    const FoldPhase& phase = phaseAt(stepIndex, stepTick);
    if (stepTick >= phase.lastTick)
        return own;
    return {static_cast<float>(phase.view.yaw), static_cast<float>(phase.view.pitch),
            static_cast<float>(phase.view.zoom)};
}

void easeGuidedView()
{
    const GuidedTarget target = guidedTarget();
    if (!sameTarget(target, easeTo)) {
        easeFrom = {guidedYaw, guidedPitch, guidedZoom};
        easeTo = target;
        easeFrame = 0;
    }
    if (easeFrame >= guidedEaseFrames)
        return;
    ++easeFrame;
    // The last frame copies the target instead of computing it, so the view ends on it exactly,
    // with no rounding left over.
    if (easeFrame == guidedEaseFrames) {
        guidedYaw = easeTo.yaw;
        guidedPitch = easeTo.pitch;
        guidedZoom = easeTo.zoom;
        return;
    }
    const float t = static_cast<float>(easeFrame) / static_cast<float>(guidedEaseFrames);
    guidedYaw = eased(easeFrom.yaw, easeTo.yaw, t);
    guidedPitch = eased(easeFrom.pitch, easeTo.pitch, t);
    guidedZoom = eased(easeFrom.zoom, easeTo.zoom, t);
}

void resetGuidedView()
{
    guidedYaw = 0.0f;
    guidedPitch = 0.0f;
    guidedZoom = 1.0f;
    easeFrom = easeTo = {0.0f, 0.0f, 1.0f};
    easeFrame = guidedEaseFrames;
}
