// The lesson as a folding diagram: every step's timeline cut into its
// phases, each phase with the sentence that tells a learner what to do and
// the kind of diagram symbols it gets. The exporter's sheet gives every
// phase a panel, its animations show the captions, and the symbols'
// geometry (fold lines, arrows, creases) comes from the fold's own motion.
// Each step lists its phases in its own table (lesson/step_plan.h); this
// is all of them in lesson order.
#pragma once

#include "lesson/step_plan.h"

#include <array>
#include <cstdint>
#include <optional>

struct FoldPhase {
    int step;          // 1 to 9
    char letter;       // 'a', 'b', ... within the step; 0 for a step of one phase
    int32_t firstTick; // the pose the phase starts from
    int32_t lastTick;  // the pose it ends in
    DiagramKind kind;
    const char* caption;
    PanelView view = {};
};

const int foldPhaseCount = 19;

// The phases in lesson order. Within a step they follow one another (one's
// last tick is the next one's first) from tick 0 to the step's last tick.
// Made from the steps' tables while the program starts (before main), so
// no other file's start-up code may read it.
extern const std::array<FoldPhase, foldPhaseCount> foldPhases;

// The phase of `step` that tick `tick` (1 to the step's last) belongs to;
// tick 0 belongs to the first.
const FoldPhase& phaseAt(int step, int32_t tick);

// For moving through the lesson a phase at a time. A phase's ticks are
// those after the pose it starts from, up to and with the one it ends in,
// so tick firstTick + 1 is its first; a step's first phase starts on tick
// 1, the trigger's.
//
// The index into foldPhases of phaseAt(step, tick).
int phaseIndexAt(int step, int32_t tick);
// The first tick of foldPhases[phaseIndex].
int32_t phaseStartTick(int phaseIndex);

struct PhaseStart {
    int step;
    int32_t tick;
};

// The first tick of the phase after the one that (step, tick) belongs to,
// in the next step after a step's last phase; from the flat sheet (step 0)
// step 1's first. None after the lesson's last phase.
std::optional<PhaseStart> nextPhaseStart(int step, int32_t tick);
// The first tick of the phase that (step, tick) belongs to, or, at that
// tick or before it, of the phase before, in the step before when it is
// the step's first. None before step 1's first tick, nor from the flat
// sheet.
std::optional<PhaseStart> previousPhaseStart(int step, int32_t tick);
