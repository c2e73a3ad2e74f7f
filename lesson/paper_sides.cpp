#include "lesson/paper_sides.h"

const char* const paperSides[foldStepCount + 1] = {
    // The flat sheet, white side up (drawn by the scene, not by the pieces).
    "",
    // The fixed half and the flap, both white side up before the fold;
    // the flap shows its coloured back once it is over.
    "bb",
    // The triangle's two halves, each two layers with the coloured side out.
    "cc",
    // The lower layers, then the squash flap's four halves.
    "ccccc",
    // The square, then the squash flap's four halves.
    "ccccc",
    // The centre triangles; the top triangle and the two side flaps, each
    // one layer whose back, the inside of the base, shows when it folds.
    "ccfff",
    // The centre triangles, the square behind, the top; the petal's centre
    // pieces; the lower sides, which fold in and show the inside; the
    // upper sides.
    "ccccccffcc",
    // As step 6, with the long diamond of step 6 in place of the square.
    "ccccccffcc",
    // The upper flaps, the lower body and the points: outside throughout.
    "cccccccccccc",
    // The body, the wings, the lower body, neck, tail and head.
    "cccccccccccccccc",
};
