// When a frame may be presented, so that the lesson's ticks, one a frame,
// come at most 60 a second on any display: each frame has its slot of a
// period no shorter than 1/60 s and is presented no earlier than the slot's
// start. Pure arithmetic on a clock the caller reads; the SDL2 and headless
// backends' swaps and the Windows build's frame loop sleep as it says.
#pragma once

#include <cstdint>

const int64_t lessonTickNs = 1000000000 / 60;

struct FrameSchedule {
    int64_t periodNs;   // 0: unpaced
    int64_t deadlineNs; // the end of the next frame's slot; 0 before the first frame
};

// The slot length for a display of `refreshHz` (0 or less: not known, taken
// as 60). A display whose swap waits for its refresh shows at most
// `refreshHz` frames a second by itself: it needs slots only above 60 Hz. One
// that does not wait gets slots of its refresh, never shorter than 1/60 s,
// so a display slower than 60 Hz gets every frame it can show.
int64_t framePeriodFor(int refreshHz, bool swapWaitsForRefresh);

// Where pacing is wanted at all: not with vblank_mode=0 in the environment,
// Mesa's way of asking for no sync, kept as the one way to run unpaced.
bool framePacingWanted();

// The time to present the frame drawn now at (at or before `nowNs`: at
// once), and the schedule moved on. A frame is presented at the end of its
// slot, or as soon as its slot has begun when it was drawn after input (so
// that F1, which the loop looks at after the swap, is not held a whole
// slot). A frame later than a whole slot starts a new schedule rather than
// letting a burst of frames catch up.
int64_t scheduleFrame(FrameSchedule& schedule, int64_t nowNs, bool afterInput);
