/*
 * Gives the lesson's timeline as one constant table and finds the phase that a given step and tick
 * fall in. The tick bounds are those of the step counters, so a table row and the advance function
 * of its step have to change together. The lookup scans the rows in order and keeps the last
 * match, so it depends on each step's phases being listed by rising first tick.
 */
#include "lesson/phase_table.h"

namespace {

// The squashes' standing flap is edge-on from the front: both are drawn
// from the same side.
const PanelView fromTheLeft = {-35, -15, 1, "Seen from a little to the left."};

} // namespace

// Bounds count calls of a step's advance function. Where one counter's last tick also starts the
// next, that tick counts once: step 3's counters end at 21, 46, 91 and 71, giving 21 + 46 - 1 =
// 66, then 66 + 91 - 1 = 156 and 156 + 71 - 1 = 226. A row without a view gets the plain one, zoom
// 1 and no extra sentence. Raising foldPhaseCount without adding a row would leave a zeroed entry
// with a null caption.
const FoldPhase foldPhases[foldPhaseCount] = {
    {1, 0, 0, 181, DiagramKind::fold,
     "Fold the square in half from corner to corner: bring the top right corner down onto the bottom left "
     "corner. Now you have a triangle."},
    {2, 0, 0, 181, DiagramKind::fold,
     "Fold the triangle in half: bring the top left corner down onto the bottom right corner."},
    {3, 'a', 0, 66, DiagramKind::reposition,
     "Turn the triangle on the table a little to the left (against the clock, an eighth of a turn), until one "
     "short side runs straight down and the other straight across the top."},
    {3, 'b', 66, 156, DiagramKind::fold,
     "Lift the top layer along the upright side until it stands straight up, towards you."},
    {3, 'c', 156, 226, DiagramKind::squash,
     "The flap stands up towards you. Open it and press its top corner down onto the bottom corner, so that it "
     "lies flat as a square: a squash fold.",
     fromTheLeft},
    {4, 'a', 0, 181, DiagramKind::turnOver, "Turn the model over, from left to right."},
    {4, 'b', 181, 271, DiagramKind::fold,
     "Lift the triangle on this side along the centre line until it stands straight up."},
    {4, 'c', 271, 341, DiagramKind::squash,
     "The triangle stands up towards you. Open it and press it flat into a square, as before. Now you have the "
     "square base.",
     fromTheLeft},
    {5, 'a', 0, 72, DiagramKind::fold,
     "Fold the lower left and right edges of the top layer in to the centre line."},
    {5, 'b', 72, 432, DiagramKind::foldAndUnfold,
     "Fold the top triangle down over the flaps, press hard, then fold it back up again."},
    {5, 'c', 432, 503, DiagramKind::unfold,
     "Unfold the two side flaps again. The folds leave creases for the next step."},
    {6, 0, 0, 69, DiagramKind::petal,
     "Lift the bottom corner of the top layer up along the crease, letting its sides fold in along the creases "
     "to the centre. Press flat: a petal fold."},
    {7, 'a', 0, 181, DiagramKind::turnOver, "Turn the model over, from left to right."},
    {7, 'b', 181, 249, DiagramKind::petal, "Make the same petal fold on this side."},
    {8, 'a', 0, 31, DiagramKind::openLayers, "Open the front and back layers a little, the front one towards you and the back one away.",
     {0, -35, 1, "Seen from a little below."}},
    {8, 'b', 31, 163, DiagramKind::reverse,
     "Swing each lower point up between the layers, one to the left and one to the right: a reverse fold."},
    {8, 'c', 163, 183, DiagramKind::pressFlat, "Close the layers again and press them flat."},
    {9, 'a', 0, 81, DiagramKind::reverse, "Fold the tip of the right point down inside itself, between its layers, to make the head.",
     {0, 0, 2, "Seen closer."}},
    {9, 'b', 81, 181, DiagramKind::fold,
     "Fold the wings down, one to the front and one to the back. Your crane is finished!"},
};

const FoldPhase& phaseAt(int step, int32_t tick)
{
    // A step that has no row falls back to this first entry.
    const FoldPhase* found = &foldPhases[0];
    for (const FoldPhase& phase : foldPhases) {
        // The strict test leaves a shared tick with the phase that ends on it: in step 3, tick 66
        // is still 'a' and tick 67 is 'b'. The test for zero lets tick 0 find a phase at all. A
        // tick past the step's end stays with its last phase.
        if (phase.step == step && (phase.firstTick < tick || phase.firstTick == 0))
            found = &phase;
    }
    return *found;
}
