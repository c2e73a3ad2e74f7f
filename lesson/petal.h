// The petal fold of the diamond's front layer (step 6) and of its back
// layer (step 7): the lower tip goes up the centre line and the side
// corners in toward it, both standing out of the plane on the way.
#pragma once

#include "lesson/moves.h"
#include "lesson/pieces.h"

#include <array>
#include <cstdint>
#include <optional>

// Where the fold has moved the layer's points: the lower tip, from the
// bottom corner `tipRise` up the centre line and `tipLift` out of the plane,
// and the side corners.
struct PetalPose {
    PaperPoint tip;
    SideCorners corners;
};

template <class Fold> PetalPose petalPoseOf(const Fold& fold)
{
    return {{0.0f, -9.2f + fold.tipRise, fold.tipLift}, sideCornersOf(fold)};
}

// What the move of a petal fold changes on each of its 69 ticks. The lifts
// move `outward` (+1 toward +z, -1 toward -z) for 35 ticks, then back; the
// sign only flips the constant, so every change stays one float add.
template <class Fold> constexpr std::array<Change<Fold>, 7> petalFoldChanges(float outward)
{
    return {add(&Fold::cornerInset, 0.1f),
            add(&Fold::cornerRise, 0.043f),
            add(&Fold::tipRise, 0.291f),
            add(&Fold::cornerLift, outward * 0.057f).untilTick(35),
            add(&Fold::cornerLift, -outward * 0.057f).fromTick(36),
            add(&Fold::tipLift, outward * 0.144f).untilTick(35),
            add(&Fold::tipLift, -outward * 0.144f).fromTick(36)};
}

const int32_t petalFoldTicks = 69;

// Drawing a petal-folded layer. Outlines sit `outlineLift` off their fills:
// +0.03 for the layer facing +z (step 6), -0.03 for the one facing -z
// (step 7).
//
// The flat top triangle above the crease, in its own group; outlined only
// when `outlineLift` is given.
void drawPetalTop(std::optional<float> outlineLift);
// The copy of the centre triangles that follows the tip and the four side
// triangles that share the moving side corners, each in its own group.
void drawPetalPieces(const PetalPose& pose, float outlineLift);
