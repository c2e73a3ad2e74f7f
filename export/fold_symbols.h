// The diagram symbols of a fold phase, read from the fold's own motion: the
// phase is played tick by tick, what the step draws is captured through GL
// feedback (in the paper frame), and the layer that moves, the hinges it
// turns about and the paths of its corners are found from the vertices
// that move and those that stay. The phase table says which symbols a
// phase gets; this finds where they go. Needs a current GL context.
#pragma once

#include "lesson/phase_table.h"

#include <string>
#include <vector>

struct Point3 {
    double x, y, z;
};

// A hinge the moving layer turns about, in the paper frame. Valley when the
// layer turns towards the viewer, mountain when it turns away or stays in
// its plane (the near layer of a reverse fold).
struct FoldLine {
    Point3 a, b;
    bool valley;
};

// The path of a moving corner over the phase's ticks, in the paper frame,
// and how far it stood out towards the viewer (eye units, signed) at each.
struct CornerPath {
    std::vector<Point3> points;
    std::vector<double> towardViewer;
    bool valley;           // the sense of the turn that moves it
    Point3 hingeDirection; // unit, along the hinge it turns about (0 if none)
    Point3 hingeA, hingeB; // that hinge's ends (both 0 if none)
};

struct PhaseSymbols {
    std::vector<FoldLine> lines;    // the fold lines to draw
    std::vector<CornerPath> arrows; // one movement arrow each
    std::vector<FoldLine> creases;  // the hinges a fold and unfold leaves
};

// A 4 x 4 column-major matrix, as GL keeps it.
struct Matrix4 {
    double m[16];
};

// The symbols of `phase` seen through `modelview` (the view the step is
// drawn in, for the sense of each turn). False with a reason when GL
// could not capture the drawing.
bool deriveSymbols(const FoldPhase& phase, const Matrix4& modelview, PhaseSymbols& symbols, std::string& error);

// The modelview of the program's view with the model turned as `turn`
// says (its yaw and pitch; not turned by default).
Matrix4 lessonModelview(const PanelView& turn = {});

// `p` (paper frame) seen through `modelview`: its eye coordinates.
Point3 eyeOf(const Matrix4& modelview, const Point3& p);

// Where `p` (paper frame) falls on a picture seen through GL's `modelview`,
// `projection` and `viewport`, in pixels from the picture's top-left
// corner (`height` rows).
void projectOnPicture(const double modelview[16], const double projection[16], const int viewport[4], int height,
                      const Point3& p, double& x, double& y);
