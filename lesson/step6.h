// Fold step 6: the petal fold of the front layer of the diamond. The same
// fold on the back layer (step 7) reuses the helpers declared here.
#pragma once

#include <cstdint>
#include <optional>

struct Step6Record {
    int32_t phase1;
    float cornerInset;
    float cornerRise;
    float cornerLift;
    float tipRise;
    float tipLift;
};

extern Step6Record Step6Anim;

void startStep6();
void advanceStep6();
void drawStep6();

// The moving quantities of a petal fold, as Step6Anim and Step7Anim hold them.
struct PetalPose {
    float cornerInset;
    float cornerRise;
    float cornerLift;
    float tipRise;
    float tipLift;
};

template <class Fold>
PetalPose petalPoseOf(const Fold& fold)
{
    return {fold.cornerInset, fold.cornerRise, fold.cornerLift, fold.tipRise, fold.tipLift};
}

// One tick of a petal fold whose counter has just become `tick`. The lifts
// move `outward` (+1 toward +z, -1 toward -z) for 35 ticks, then back; the
// sign only flips the constant, so every change stays one float add.
template <class Fold>
void advancePetalFold(Fold& fold, int32_t tick, float outward)
{
    fold.cornerInset += 0.1f;
    fold.cornerRise += 0.043f;
    fold.tipRise += 0.291f;
    const float way = tick <= 35 ? outward : -outward;
    fold.cornerLift += way * 0.057f;
    fold.tipLift += way * 0.144f;
}

// Drawing a petal-folded layer. Outlines sit `outlineLift` off their fills:
// +0.03 for the layer facing +z (step 6), -0.03 for the one facing -z
// (step 7).
//
// The fixed centre triangles below the horizontal crease and the crease
// lines, drawn inside the caller's group.
void drawPetalCentre(float outlineLift);
// The flat top triangle above the crease, in its own group; outlined only
// when `outlineLift` is given.
void drawPetalTop(std::optional<float> outlineLift);
// The copy of the centre triangles that follows the tip and the four side
// triangles that share the moving side corners, each in its own group.
void drawPetalPieces(const PetalPose& pose, float outlineLift);
