// The exports: a still, a folder of frames, an animation, and (sheet.h)
// the lesson sheet. Each checks its output first, renders in child
// processes, and leaves an existing output untouched unless it completes.
#pragma once

#include "export/picture.h"
#include "export/render_job.h"
#include "export/workers.h"

#include <string>
#include <vector>

// One frame of an animation: the pose it shows and for how long, in
// hundredths of a second.
struct AnimationFrame {
    Shot shot;
    int delay;
};

// The frames of `steps` played one after another at `fps` (1 to 60), each
// tick lasting `slowdown` (1, 2, 4 or 8) sixtieths of a second: the
// lesson's ticks kept or dropped evenly, a tick that lasts longer than a
// frame shown once for its whole length, each step from its first tick to
// its end pose (always shown), which is held for `holdCentiseconds` more.
// Delays follow the clock, rounded where it crosses each frame, so the
// whole lasts slowdown x the steps' ticks / 60 s plus the holds, to 1/100 s.
std::vector<AnimationFrame> animationFrames(const std::vector<int>& steps, int fps, int holdCentiseconds,
                                            int slowdown = 1);

// False with a one-line error naming the path and the reason.
bool exportStill(const Shot& shot, const Look& look, const JobSettings& settings, std::string& error);
bool exportFrames(int step, const Look& look, const JobSettings& settings, std::string& error);
bool exportAnimation(const std::vector<AnimationFrame>& frames, const Look& look, const JobSettings& settings,
                     std::string& error, WorkerStats* stats = nullptr);

// Whether `path` can be written (a temporary file made beside it and
// removed again), before any work is done.
bool checkOutputFile(const std::string& path, std::string& error);
