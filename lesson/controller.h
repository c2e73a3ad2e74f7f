// The step controller: turns the key table into lesson progress and view
// angles, one tick per rendered frame (fewer when the learner slows or
// pauses the lesson, lesson/pace.h), and the drag of the mouse into turns.
#pragma once

#include <cstdint>

extern int32_t stepIndex;
extern bool keyLatch[11]; // keys '0'..'9', then 'R'
extern int32_t viewYaw;
extern int32_t viewPitch;

void updateFrame();

// A trigger key with its latch: it fires once, on the first frame that sees
// it down, and again only after some frame has seen it up.
bool triggerWithLatch(unsigned char key, bool& latch);
