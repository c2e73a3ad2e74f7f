// Pieces of paper that several fold steps draw alike: the squash-fold flap
// (steps 3 and 4), the square diamond of the base and its parts (steps 4 to
// 7), and the upper flaps and lower body of the narrow diamond (steps 8 and
// 9). Each draws in the current frame; the callers set up the matrices.
#pragma once

#include "lesson/flap.h"

#include <cstdint>

// The squash-fold flap of steps 3 and 4, turned by `flapAngle` about its
// hinge x = 0 (the axis (0, 1, 0)), the hinge running from Ht (0, 5, 0) down
// to Hb (0, -9.2, 0). Two layers, each split into an upper half (Ht, tip F,
// long-edge midpoint) and a lower half (Ht, midpoint, Hb): the tip slides to
// F = (14.2 - tipSlide, 5 - tipSlide, 0) and the midpoints open out of the
// plane to (7.1 - spread, -2.1, -spread) on the right-opening layer and
// (7.1 - spread, -2.1, spread) on the left-opening one.
void drawSquashFlap(int32_t flapAngle, float tipSlide, float spread);

// The plain square diamond, (0, 5), (-7.1, -2.1), (0, -9.2), (7.1, -2.1) at
// z = 0, as one fill block of two triangles and no outline.
void drawSquareDiamond();

// The diamond's two centre triangles below the crease y = 1, between it and
// the bottom corner, with the centre line and the crease drawn
// `outlineLift` off them.
void drawDiamondCentre(float outlineLift);

// Where the side corners of the diamond's front or back layer have moved:
// `cornerInset` toward the centre line, `cornerRise` up and `cornerLift`
// out of the plane, as the records of steps 5 to 7 hold them.
struct SideCorners {
    PaperPoint right;
    PaperPoint left;
};

template <class Record> SideCorners sideCornersOf(const Record& record)
{
    const float y = -2.1f + record.cornerRise;
    return {{7.1f - record.cornerInset, y, record.cornerLift}, {-7.1f + record.cornerInset, y, record.cornerLift}};
}

// The two side triangles hinged on the edges from the bottom corner up to
// the crease's ends (4, 1) and (-4, 1), their third corners at `corners`;
// each in a matrix block of its own, right first.
void drawDiamondSides(const SideCorners& corners, float outlineLift);

// An upper flap of the narrow diamond, the triangle (0, 10.2), (-4, 0),
// (4, 0) hinged on y = 0, as a right half and then a left half, each
// outlined its own lift off it.
void drawUpperFlap(float rightLift, float leftLift);

// The lower body of one layer of the narrow diamond: the small triangles
// (0, 0), (3.2, -2), (4, 0) on the right and (0, 0), (-4, 0), (-3.2, -2) on
// the left. The one on `frontSide` (+1 right, -1 left) comes first, its
// (+-3.2, -2) corner at z = `frontZ` and its outline 0.03 in front; then the
// other, its corner at `backZ` and its outline 0.03 behind.
void drawLowerBody(int frontSide, float frontZ, float backZ);
