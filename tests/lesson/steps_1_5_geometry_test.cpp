// The paper that fold steps 1 to 5 draw, captured through GL feedback on real
// Mesa. The checks come from the folds, not from the drawing lists: white
// fills with black outlines that follow them, pieces that keep their shape
// while a phase only turns them, paper that lies in its plane where a fold
// lays it flat, and the points each fold must reach.
#include "lesson/step_table.h"
#include "lesson/steps.h"
#include "tests/lesson/paper_checks.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

struct PoseCase {
    int step;
    int tick;
    int vertexCount;
    int looseCorners; // fill corners that no other fill shares
};

// Ticks in every phase, at phase boundaries and in the final pose. The
// loose corners are the paper's free corners: in step 1 every corner, the
// fixed half lying 0.2 behind the flap; in step 2 the fixed quarter's outer
// corner and the flap's tip; in step 3 the small triangle's three; in step 4
// the diamond's left corner, and once the flap rises off it, its right one
// too; in step 5 the top triangle's tip and the two side corners.
const PoseCase poseCases[] = {
    {1, 1, 12, 6},  {1, 90, 12, 6}, {1, 133, 12, 6}, {1, 181, 12, 6}, {2, 1, 12, 2},   {2, 47, 12, 2},  {2, 181, 12, 2},
    {3, 1, 3, 3},   {3, 40, 3, 3},  {3, 64, 3, 3},   {3, 65, 39, 3},  {3, 120, 39, 3}, {3, 190, 39, 3}, {3, 226, 39, 3},
    {4, 1, 42, 1},  {4, 90, 42, 1}, {4, 200, 42, 2}, {4, 271, 42, 2}, {4, 300, 42, 2}, {4, 341, 42, 2}, {5, 1, 37, 3},
    {5, 35, 37, 3}, {5, 60, 37, 3}, {5, 161, 37, 3}, {5, 251, 37, 3}, {5, 300, 37, 3}, {5, 466, 37, 3}, {5, 503, 37, 3},
};

// The outlines of these steps lie at most 0.03 off their flaps.
const double outlineReach = 0.0302;

std::string poseName(int step, int tick)
{
    return "step " + std::to_string(step) + " tick " + std::to_string(tick);
}

class StepGeometry : public GLTest {};

} // namespace

TEST_F(StepGeometry, EachPoseDrawsWhitePaperOutlinedInBlackAndRestoresTheMatrixStack)
{
    for (const PoseCase& c : poseCases) {
        SCOPED_TRACE(poseName(c.step, c.tick));
        Capture capture = captureStep(c.step, c.tick);
        ASSERT_TRUE(capture.complete()) << "GL error " << capture.error;
        EXPECT_EQ(capture.stackDepthAfter, capture.stackDepthBefore);
        EXPECT_TRUE(capture.matrixRestored);
        EXPECT_EQ(capture.vertexCount(), c.vertexCount);
        EXPECT_TRUE(paintsFillsWhiteAndLinesBlack(capture));
        EXPECT_EQ(outlineVerticesOffTheFills(capture, outlineReach).size(), 0u);
        EXPECT_EQ(looseFillCorners(capture), c.looseCorners);
    }
}

TEST_F(StepGeometry, DrawingLeavesTheRecordAlone)
{
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        Capture before = captureStep(step, 100);
        Capture again = captureDrawing(foldSteps[step].draw);
        ASSERT_EQ(again.primitives.size(), before.primitives.size());
        for (size_t i = 0; i < before.primitives.size(); ++i)
            for (size_t k = 0; k < before.primitives[i].vertices.size(); ++k)
                EXPECT_EQ(describe(again.primitives[i].vertices[k]), describe(before.primitives[i].vertices[k]));
    }
}

const RigidSpan rigidSpans[] = {
    {1, 1, 181, "the flap turning over the diagonal"},           {2, 1, 181, "the flap turning over the half-diagonal"},
    {3, 1, 64, "the lower layers sliding up and turning"},       {3, 65, 155, "the flap raised on its hinge"},
    {4, 1, 270, "the model turning over, then the flap raised"}, {5, 72, 431, "the top triangle down and back"},
};

TEST_F(StepGeometry, TurningPhasesKeepEveryPieceItsShape)
{
    for (const RigidSpan& span : rigidSpans)
        EXPECT_TRUE(keepsItsShapeThrough(span));
}

// Poses in which the whole paper lies in one plane, to within the layers'
// offsets and the flaps' last degree.
const PlaneCase planeCases[] = {
    {1, 1, zAxis, {0, 0, 0}, 0.25, "the sheet, the flap 1 degree up"},
    {1, 181, zAxis, {0, 0, -0.125}, 0.126, "the flap folded on the fixed half, 1 degree past it"},
    {2, 181, zAxis, {0, 0, -0.11}, 0.14, "the flap just behind the fixed quarter"},
    {3, 1, zAxis, {0, 0, 0}, 1e-4, "the small triangle flat"},
    {3, 226, zAxis, {0, 0, 0}, 0.125, "the squashed square"},
    {4, 90, xAxis, {0, 0, 0}, 1e-3, "the model edge-on half-way through the turn-over"},
    {4, 180, zAxis, {0, 0, 0}, 1e-3, "the model turned over, its flap flat"},
    {4, 341, zAxis, {0, 0, 0}, 0.25, "both sides squashed: the square base"},
    {5, 1, zAxis, {0, 0, 0.03}, 0.06, "the diamond, side corners barely lifted"},
    {5, 251, zAxis, {0, 0, -0.042}, 0.073, "the top triangle folded down over the folded sides"},
    {5, 503, zAxis, {0, 0, -0.099}, 0.13, "unfolded again, side corners behind"},
};

TEST_F(StepGeometry, FlatPosesLieInTheirPlane)
{
    for (const PlaneCase& pose : planeCases)
        EXPECT_TRUE(liesInPlane(pose));
}

// With its record at the reset values each step's paper has exactly the
// corners of the shape the step before left, in place, whatever the fills
// that share them: the moving pieces lie on the fixed ones.
struct CornerSet {
    int step;
    std::vector<Point> corners;
    const char* what;
};

// The sheet's corners lie 14.2 from the centre along the diagonals.
const double d = 14.2 / std::sqrt(2.0);

const CornerSet restCorners[] = {
    {1,
     {{-d, d, -0.2}, {-d, -d, -0.2}, {d, -d, -0.2}, {-d, d, 0}, {d, -d, 0}, {d, d, 0}},
     "the square: the fixed half 0.2 behind, the flap on the paper plane"},
    {2, {{0, 0, 0}, {-d, -d, 0}, {d, -d, 0}, {-d, d, 0}}, "the triangle, its right angle at the bottom left"},
    {3, {{0, 0, 0}, {-10, -10, 0}, {10, -10, 0}}, "the small triangle, its right angle at the centre"},
    {4,
     {{0, 5, 0}, {-7.1, -2.1, 0}, {7.1, -2.1, 0}, {0, -9.2, 0}, {14.2, 5, 0}},
     "the diamond, the flap's tip to its right"},
    {5,
     {{0, 5, 0}, {-7.1, -2.1, 0}, {7.1, -2.1, 0}, {0, -9.2, 0}, {-4, 1, 0}, {4, 1, 0}, {0, 1, 0}},
     "the diamond with its crease"},
};

TEST_F(StepGeometry, AtRestThePaperHasTheCornersOfItsShape)
{
    for (const CornerSet& c : restCorners) {
        SCOPED_TRACE("step " + std::to_string(c.step) + ": " + c.what);
        EXPECT_TRUE(hasFillCorners(captureStep(c.step, 0), c.corners));
    }
}

// Poses the folds are meant to reach, each a point that some vertex of the
// paper must occupy, from the step descriptions rather than the drawing lists.
struct LandmarkCase {
    int step;
    int tick;
    Point point;
    const char* what;
};

const LandmarkCase landmarkCases[] = {
    {3, 1, {0, 0.25, 0}, "small triangle's right-angle corner, raised by 0.25"},
    {3, 1, {-10, -9.75, 0}, "small triangle's left corner raised with it"},
    {3, 1, {10, -9.75, 0}, "small triangle's right corner raised with it"},
    {4, 180, {0, 5, 0}, "turned over: the diamond's top corner"},
    {4, 180, {-7.1, -2.1, 0}, "turned over: the diamond's right corner, now on the left"},
    {4, 180, {7.1, -2.1, 0}, "turned over: the diamond's left corner, now on the right"},
    {4, 180, {0, -9.2, 0}, "turned over: the diamond's bottom corner"},
    {5, 1, {0, 1, 0.03}, "centre line's top, on the crease, 0.03 in front"},
    {5, 1, {0, -9.2, 0.03}, "centre line's bottom"},
    {1, 90, {0, 0, 14.2}, "flap corner standing 14.2 in front of the fold line"},
    {1,
     181,
     {-10.039, -10.039, -0.248},
     "flap corner 1 degree past the bottom-left corner, 0.05 behind the fixed half"},
    {1, 181, {-10.041, -10.041, -0.2}, "fixed half's corner at the bottom left"},
    {2, 90, {-10.041, -10.041, 0}, "fold line's end at the bottom-left corner"},
    {2, 90, {0, 0, 14.2}, "flap corner standing 14.2 in front of the fold line"},
    {2, 181, {10.039, -10.039, -0.248}, "flap corner 1 degree past the bottom-right corner"},
    {3, 21, {0, 5.25, 0}, "triangle's right-angle corner raised by 5.25"},
    {3, 65, {14.142, 5.25, 0}, "triangle turned 45 degrees: one corner near the flap's tip"},
    {3, 65, {0, -8.892, 0}, "triangle turned 45 degrees: the other near the hinge's bottom end"},
    {3, 65, {14.2, 5, 0}, "flap's tip where it was split off"},
    {3, 155, {0, 5, 14.2}, "flap's tip standing perpendicular to the paper"},
    {3, 156, {-0.244, 4.8, 13.998}, "1 degree past perpendicular as the squash starts"},
    {3, 226, {7.099, -2.1, 0.124}, "right half's corner 0.12 in front of the paper"},
    {3, 226, {-7.099, -2.1, -0.124}, "left half's corner 0.12 behind the paper"},
    {3, 226, {0, -9.2, 0}, "flap's tip at the bottom of the hinge"},
    {4, 90, {0, 5, -14.2}, "edge-on: the flap's tip pointing straight away"},
    // A phase's last tick is the next one's first: on tick 181 the flap has
    // already made its first degree of raise (182 degrees in all), and on
    // tick 271 its tip its first 0.2 of slide.
    {4, 180, {-14.2, 5, 0}, "turned over: the flap's tip to the left"},
    {4, 181, {-14.191, 5, 0.496}, "1 degree past the other face, plus the first degree of raise"},
    {4, 270, {0.248, 5, 14.198}, "flap standing toward the viewer, right of perpendicular"},
    {4, 271, {0.489, 4.8, 13.991}, "2 degrees right of perpendicular as the squash starts"},
    {4, 341, {7.096, -2.1, -0.248}, "squashed flap's right corner 0.25 behind"},
    {4, 341, {-7.096, -2.1, 0.248}, "squashed flap's left corner 0.25 in front"},
    {4, 341, {7.099, -2.1, -0.124}, "plain diamond's right corner 0.12 behind"},
    {4, 341, {-7.099, -2.1, 0.124}, "plain diamond's left corner 0.12 in front"},
    {5, 35, {3.6, -0.595, 1.995}, "right side corner at its highest"},
    {5, 35, {-3.6, -0.595, 1.995}, "left side corner at its highest"},
    {5, 72, {-0.1, 0.996, -0.114}, "right side corner 0.1 past the centre line"},
    {5, 72, {0.1, 0.996, -0.114}, "left side corner 0.1 past the centre line"},
    {5, 161, {0, 1, 4}, "top triangle's tip standing toward the viewer at 90 degrees"},
    {5, 251, {0, -3, 0}, "top triangle folded down, tip at (0, -3)"},
    {5, 251, {0, -3, -0.03}, "its outline turned with it, 0.03 behind the fill"},
    {5, 466, {3.4, -0.509, 1.881}, "right side corner at its highest on the way out"},
    {5, 503, {7.1, -2.1, -0.228}, "right side corner back, 0.228 behind"},
    {5, 503, {-7.1, -2.1, -0.228}, "left side corner back, 0.228 behind"},
    {5, 503, {0, 4.9994, -0.0698}, "top triangle's tip 1 degree past flat"},
};

TEST_F(StepGeometry, FoldsReachTheirLandmarks)
{
    for (const LandmarkCase& c : landmarkCases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " tick " + std::to_string(c.tick) + ": " + c.what);
        EXPECT_TRUE(drawsPointAt(captureStep(c.step, c.tick), c.point, std::nullopt, 0.005));
    }
}

TEST_F(StepGeometry, Step2FlapEndsJustBehindTheFixedQuarter)
{
    Capture capture = captureStep(2, 181);
    // The flap's fill is the second triangle; it touches z = 0 only on the fold line.
    ASSERT_GE(capture.primitives.size(), 2u);
    for (const CapturedVertex& v : capture.primitives[1].vertices) {
        EXPECT_LE(v.z, 1e-5) << describe(v);
        EXPECT_GE(v.z, -0.25) << describe(v);
    }
}

TEST_F(StepGeometry, Step3FlapAppearsOnlyFromTick65OfEachRun)
{
    EXPECT_EQ(captureStep(3, 64).vertexCount(), 3);
    EXPECT_EQ(captureStep(3, 65).vertexCount(), 39);
    // A restart hides it again until its own tick 65.
    startStep3();
    advanceStep3();
    EXPECT_EQ(captureDrawing(drawStep3).vertexCount(), 3);
}
