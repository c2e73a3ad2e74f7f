// The Windows build's frame pacing: before each buffer swap the frame loop
// waits for the frame's slot, so that the lesson's ticks come at most 60 a
// second whatever the display's refresh (platform/frame_schedule.h). Our
// own layer elsewhere keeps the same schedule inside SwapBuffers, so only
// the Windows build calls this. vblank_mode=0 turns it off, as it does there.
#pragma once

void waitForFrameSlot();
