// A phase at a time: PageDown and ] go to the start of the next phase of
// the lesson, PageUp and [ to the start of the current phase, or of the
// one before when the lesson already shows the current one's first tick;
// across the steps too (after the last phase of step k comes step k + 1,
// before the first phase of step 1 the flat sheet). Paused, the lesson
// stays paused where it lands; playing, it plays on from there.
//
// A phase's first tick is the first tick that moves it: tick 1 for a
// step's first phase (the tick of the step's trigger), the tick after the
// pose it starts from for the others, so that phaseAt and the caption of
// the tick landed on name the phase jumped to. The record there is its
// step's reset followed by that many ticks, as playing gives it.
#pragma once

// PageDown: the next phase's start; after the last phase, the lesson's last
// tick.
void jumpToNextPhase();
// PageUp: the current phase's start, or the one before's from there; from
// the first tick of step 1, the flat sheet.
void jumpToPhaseBack();

// Each key-down of PageDown, ], PageUp and [ since the last frame (held,
// auto-repeat jumps on), after the frame's tick.
void movePhaseKeys();
