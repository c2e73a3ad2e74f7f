// The guided view (V, lesson/learner_options.h): while a phase plays, the
// model turns, over guidedEaseFrames frames and without a jump, to the view
// of that phase's panel on the sheet (PanelView in the phase table: 3c and
// 4c a little from the left, 8a from below, 9a closer), and back when the
// phase ends or the guided view is switched off. It is drawn on top of the
// learner's own view (viewYaw, viewPitch), which the arrows, a drag and R
// go on turning.
#pragma once

#include <cstdint>

// Frames of one ease: half a second at 60 frames a second.
const int32_t guidedEaseFrames = 30;

// What the guided view adds to the learner's view now: degrees as the Left
// and Up arrows turn the model, and the model's scale. Exactly 0, 0 and 1
// while the guided view shows nothing of its own.
extern float guidedYaw;
extern float guidedPitch;
extern float guidedZoom;

struct GuidedTarget {
    float yaw, pitch, zoom;
};

// Where the guided view is heading for the lesson as it is shown: the
// panel's view of the phase shown until the phase's last tick, the
// learner's own view (0, 0, 1) at it, on the flat sheet and with the
// guided view off.
GuidedTarget guidedTarget();

// One frame of the ease towards guidedTarget (a new target starts a new
// ease from where the view is); called by the controller after the frame's
// tick and keys.
void easeGuidedView();

// Back to the start: no turn, no ease under way.
void resetGuidedView();
