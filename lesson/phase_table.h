// The lesson as a folding diagram: every step's timeline cut into its
// phases, each phase with the sentence that tells a learner what to do and
// the kind of diagram symbols it gets. The exporter's sheet gives every
// phase a panel, its animations show the captions, and the symbols'
// geometry (fold lines, arrows, creases) comes from the fold's own motion.
#pragma once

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
    int yaw = 0;       // degrees, as the Left arrow turns the model
    int pitch = 0;     // degrees, as the Up arrow turns it
    int zoom = 1;      // 1: the sheet's one scale
    const char* seen = nullptr;
};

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
extern const FoldPhase foldPhases[foldPhaseCount];

// The phase of `step` that tick `tick` (1 to the step's last) belongs to;
// tick 0 belongs to the first.
const FoldPhase& phaseAt(int step, int32_t tick);
