// The learner's pace: pause, slow motion, a tick forward or back while
// paused, and the step before. The controller (updateFrame) runs it each
// frame from the same key table as the lesson's own keys, so any front end
// that sends these keys' messages (a keyboard, buttons on a page) drives it.
//
//   Space            pause / go on
//   - (keypad -)     slower: 1x, 1/2, 1/4, 1/8
//   = + (keypad +)   faster, up to 1x
//   .  ,             while paused: a tick forward / back (each key-down, so
//                    auto-repeat scrubs)
//   Backspace        the step before the current one, from its start
//
// At 1x and not paused the lesson runs exactly as without these keys: one
// tick of the current step per frame.
#pragma once

#include <cstdint>

const int32_t slowestSlowdown = 3; // 1/8 speed

extern bool lessonPaused;
extern int32_t lessonSlowdown; // the lesson runs at 1 / 2^lessonSlowdown of its speed, 0..3
extern int32_t slowFrames;     // frames since the last tick, in slow motion
extern int32_t stepTick;       // ticks of the current step since its trigger, at most its last
extern bool paceLatch[6];      // Space, -, keypad -, =, keypad +, Backspace

// Space, - and +, before this frame's tick; then whether the running step
// ticks on this frame.
bool paceTickDue();
// The trigger of the current step and its first tick ran: slow motion
// counts its frames from here.
void noteStepStarted();
// The current step ticked.
void noteStepTicked();
// After the step keys: Backspace, then . and , while paused.
void movePaceKeys();

// The current step (stepIndex, 1 to 9) set up at its reset and played to
// tick `tick`: the record playing gives there, bit for bit.
void replayStepTo(int32_t tick);

// The line that says the lesson is paused or slowed, or null at 1x.
const char* paceText();
