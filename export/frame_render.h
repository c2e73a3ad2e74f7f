// Frames of the lesson, rendered in this process: the program's own render
// window and GL context on the headless backend (Mesa through EGL, no
// display), its lesson operations and its drawScene / drawModel. Each
// process that renders opens its own; the lesson state is the program's
// global state, so one process renders one pose at a time.
#pragma once

#include "export/picture.h"

#include <string>

// The render window at the program's size. False with a one-line reason
// when there is no off-screen GL here, or no memory for it (for `what`,
// the pictures to come). `manyFrames`: this process renders a run of
// frames rather than one picture.
bool openFrameRenderer(bool manyFrames, std::string& error, const std::string& what = "the pictures");
void closeFrameRenderer();

// Puts the lesson into the pose of `shot` (as the program's keys would:
// the step's trigger, then its ticks) and renders it as `look` says.
// False with a reason when GL cannot make a picture of that size.
bool renderShot(const Shot& shot, const Look& look, Picture& picture, std::string& error);

// A job in processes whose every picture has `look` (an animation, a
// step's frames; null for none): the processes share out the samples of
// the framing's box, which every picture needs before the first, and each
// joins them all (see shareMeasurement), rather than each measuring the
// whole.
// Set in the parent before the job's processes start.
void shareFramingOf(const Look* look);

// How the last picture saw the paper frame (the frame a step draws in):
// GL's matrices and viewport, for placing symbols on the picture.
struct ShotView {
    double modelview[16];
    double projection[16];
    int viewport[4];
    int height; // the picture's, whose rows run top-down once finished
};
const ShotView& lastShotView();

// The lesson's records were played by someone else (the diagram's motion):
// the next shot starts its step again.
void forgetPoses();

// The rows at the bottom of a `height`-pixel picture that the caption bar
// takes; the model is framed above them.
int captionBarHeight(int height);

// A note for the user when the last framing could not enlarge the model
// as far as asked (GL's largest viewport), else empty.
const std::string& framingNote();
