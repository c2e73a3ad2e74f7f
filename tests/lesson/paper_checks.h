// Checks on the paper a fold step draws that do not restate its drawing:
// colours, outlines that follow their fills, pieces that keep their shape
// while they only turn or slide, paper lying in a plane, and points that
// the folds must reach.
#pragma once

#include "tests/lesson/feedback.h"
#include "tests/lesson/placement.h"

#include <optional>
#include <string>
#include <vector>

// Step `step` started and run to the end of tick `tick`, as the frames after
// its key press run it (the trigger and tick 1 share a frame), then drawn
// into feedback through the step table. Drawing must leave the record as it
// was; a change is reported as a failure of the calling test.
Capture captureStep(int step, int tick);

std::string describe(Point p);
std::string describe(const CapturedVertex& v);
double distance(const CapturedVertex& v, Point p);

// Some vertex (of a primitive of `kind`, if given) lies within `tolerance`
// of `p`.
bool drawsPointAt(const Capture& capture, Point p, std::optional<PrimitiveKind> kind = std::nullopt,
                  double tolerance = 1e-3);

// Some outline segment runs from `a` to `b`, either way round.
bool drawsSegment(const Capture& capture, Point a, Point b, double tolerance);

// The distinct corners of all fills are exactly `corners`, in any order and
// however the fills share them.
testing::AssertionResult hasFillCorners(const Capture& capture, const std::vector<Point>& corners);

// Fills are white (1, 1, 1) and outlines black (0, 0, 0), every vertex; a
// block that relied on the colour left before the drawing shows as red.
testing::AssertionResult paintsFillsWhiteAndLinesBlack(const Capture& capture);

// The outline vertices farther than `reach` from every fill vertex: an
// outline lifted off its flap stays within the lift of a corner.
std::vector<CapturedVertex> outlineVerticesOffTheFills(const Capture& capture, double reach);

// The fill corners that no other fill shares: the free corners of the
// paper. A piece whose corner has come loose from its neighbour adds one.
int looseFillCorners(const Capture& capture);

// Every primitive of `now` has the edge lengths of the same primitive of
// `then`: between the two poses the paper was only turned and moved.
testing::AssertionResult keepsItsShape(const Capture& now, const Capture& then);

// A phase that only turns or slides pieces: on every tick of the span each
// piece has the size and shape it had on the first.
struct RigidSpan {
    int step;
    int from, to;
    const char* what;
};

testing::AssertionResult keepsItsShapeThrough(const RigidSpan& span);

// Every vertex lies within `bound` of the plane through `through` with the
// unit normal `normal`.
testing::AssertionResult liesInPlane(const Capture& capture, Point normal, Point through, double bound);

// A pose in which the whole paper lies in one plane, to within its layers.
struct PlaneCase {
    int step;
    int tick;
    Point normal;
    Point through;
    double bound;
    const char* what;
};

testing::AssertionResult liesInPlane(const PlaneCase& pose);
