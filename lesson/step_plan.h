// A fold step as one table, kept in the step's own file (lesson/stepN.cpp):
// its moves (lesson/moves.h), the lesson's phases cut from them with the
// sentence, symbols and panel of each, and which side of the paper each
// fill shows. The step table's lengths, the phase table and the paper
// sides are all read from it, so a fold's timing is written once.
#pragma once

#include "lesson/moves.h"

#include <cstddef>
#include <cstdint>

// How a phase is drawn as a diagram. The geometry of every symbol is read
// from the motion of the phase; this says which symbols the phase gets.
enum class DiagramKind {
    reposition,    // the model turns in its plane: the arrow of a corner's turn
    fold,          // a fold line on each hinge, an arrow for each; layers
                   // on one hinge that turn opposite ways (front and back)
                   // get a line and an arrow each
    foldAndUnfold, // the fold line and an out-and-back arrow; leaves a crease
    unfold,        // an unfold arrow for each hinge; leaves the creases
    turnOver,      // the turn-over symbol beside the picture
    squash,        // the flap's valley fold on the hinge it opens about, and the
                   // press-flat arrow along the moving point's path
    pressFlat,     // the press-flat arrow along the moving point's path alone
    petal,         // the fold lines of the sides and the lifted point's arrow
    reverse,       // the fold lines of a reverse fold and the point's arrow
    openLayers,    // an arrow for each layer that opens, no fold line
};

// How a phase's panel on the sheet looks at its paper: turned as the view
// keys turn the model (a flap that stands straight at the viewer shows
// from the front as a line only, from a little to the side as a flap), and
// enlarged `zoom` times about the fold's symbols for a detail that is
// small at the sheet's one scale. `seen` says so before the caption there
// (the animations show the lesson's own view: their captions do not).
struct PanelView {
    int yaw = 0;   // degrees, as the Left arrow turns the model
    int pitch = 0; // degrees, as the Up arrow turns it
    int zoom = 1;  // 1: the sheet's one scale
    const char* seen = nullptr;
};

// The standing flap of a squash (steps 3 and 4) is edge-on from the front:
// both are drawn from the same side.
inline constexpr PanelView squashFlapView = {-35, -15, 1, "Seen from a little to the left."};

// One of the lesson's phases (3a, 3b, ...) as its step lists it: it ends
// with the step's move `lastMove` (1 for the first) and starts from the
// pose the phase before it ends in, the first from tick 0.
struct StepPhase {
    int lastMove;
    DiagramKind kind;
    const char* caption; // the sentence that tells a learner what to do
    PanelView view = {};
};

const int mostMoves = 4;

struct StepPlan {
    int32_t ticks = 0;                // the end of the last move: the last tick that changes the record
    int32_t moveEnds[mostMoves] = {}; // the tick each move ends on
    int moveCount = 0;
    const StepPhase* phases = nullptr;
    int phaseCount = 0;
    // The side each fill shows, one letter per fill in the order the step
    // draws them (lesson/paper_sides.h).
    const char* sides = "";

    constexpr int32_t phaseFirstTick(int phase) const
    {
        return phase == 0 ? 0 : moveEnds[phases[phase - 1].lastMove - 1];
    }
    constexpr int32_t phaseLastTick(int phase) const { return moveEnds[phases[phase].lastMove - 1]; }
};

// The plan of a step from its moves, phases and sides. Move 1 starts on
// tick 1, the trigger's, and each move ends `ticks - 1` after it starts.
// The phases must end on the moves in order, the last on the last move: a
// table that breaks this does not compile where it is made constinit.
template <class Record, size_t moveCount, size_t phaseCount>
constexpr StepPlan planOf(const Move<Record> (&moves)[moveCount], const StepPhase (&phases)[phaseCount],
                          const char* sides)
{
    static_assert(moveCount <= mostMoves, "a step of more moves than StepPlan holds");
    StepPlan plan;
    int32_t start = 1;
    for (size_t i = 0; i < moveCount; ++i) {
        plan.moveEnds[i] = start + moves[i].ticks - 1;
        start = plan.moveEnds[i];
    }
    plan.moveCount = static_cast<int>(moveCount);
    plan.ticks = plan.moveEnds[moveCount - 1];
    int lastMove = 0;
    for (const StepPhase& phase : phases) {
        if (phase.lastMove <= lastMove || phase.lastMove > plan.moveCount)
            throw "a phase must end on a later move of the step than the phase before it";
        lastMove = phase.lastMove;
    }
    if (lastMove != plan.moveCount)
        throw "the last phase must end with the step's last move";
    plan.phases = phases;
    plan.phaseCount = static_cast<int>(phaseCount);
    plan.sides = sides;
    return plan;
}
