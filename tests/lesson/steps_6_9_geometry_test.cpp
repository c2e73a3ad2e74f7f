// Fold steps 6 to 9 as GL receives them, checked from the folds rather than
// from the drawing lists: white fills with black outlines that follow them,
// pieces that keep their shape while a phase only turns them, paper that
// lies in its plane where a fold lays it flat, and the poses the folds must
// reach.

#include "lesson/steps.h"
#include "tests/lesson/paper_checks.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string poseName(int step, int tick)
{
    return "step " + std::to_string(step) + " after tick " + std::to_string(tick);
}

// Outline vertices that lie off every fill by design, where the record puts
// them: the ends of the narrow diamond's outline in step 7 reach 0.2 beyond
// its tips, and in step 9 the last segment of the front head's outline runs
// 0.1 beside the head's edge.
std::vector<Point> outlineEndsApart(int step)
{
    if (step == 7) {
        const Placement model = rotated(Placement{}, Step7Anim.turnAngle, yAxis);
        const Point top = model.place({0, 11.2, 0.43});
        const Point bottom = model.place({0, -9.2, 0.43});
        return {top, bottom, bottom, top};
    }
    if (step == 9) {
        const Placement frame = translated(Placement{}, {0, 1, 0});
        return {frame.place({4.8, 4, 0}), frame.place({7.3, 6 - Step9Anim.headDrop, 0.03})};
    }
    return {};
}

testing::AssertionResult liesAt(const std::vector<CapturedVertex>& got, const std::vector<Point>& expected)
{
    if (got.size() != expected.size())
        return testing::AssertionFailure() << got.size() << " vertices, expected " << expected.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (distance(got[i], expected[i]) > 1e-3)
            return testing::AssertionFailure() << describe(got[i]) << " instead of " << describe(expected[i]);
    return testing::AssertionSuccess();
}

// The outlines lie at most 0.03 off their flaps.
const double outlineReach = 0.0302;

class LaterStepGeometry : public GLTest {};

// Ticks chosen so that every moving quantity of the step is away from 0 and
// from the others, in more than one phase where the step has several.
TEST_F(LaterStepGeometry, EachPoseDrawsWhitePaperOutlinedInBlackAndRestoresTheMatrixStack)
{
    // The loose corners are fill corners that no other fill shares: in step
    // 6 the square diamond's side corners; in step 7 the narrow diamond's
    // side corners and the back layer's top corner; in step 8 the four points
    // once they have left the centre line; in step 9 the body ridge's four
    // base corners.
    const struct {
        int step;
        int tick;
        int looseCorners;
    } poses[] = {
        {6, 20, 2},  {6, 50, 2},  {6, 69, 2},               // rising, falling, end
        {7, 120, 3}, {7, 200, 3}, {7, 249, 3},              // turning only, turned and folding, end
        {8, 20, 0},  {8, 100, 4}, {8, 150, 4}, {8, 175, 4}, // opening, points out, points in, closing
        {9, 30, 4},  {9, 60, 4},  {9, 140, 4}, {9, 181, 4}, // head coming down, corner back, wings, end
    };
    for (const auto& pose : poses) {
        SCOPED_TRACE(poseName(pose.step, pose.tick));
        const Capture capture = captureStep(pose.step, pose.tick);
        ASSERT_TRUE(capture.complete()) << "GL error " << capture.error;
        EXPECT_TRUE(capture.matrixRestored);
        EXPECT_TRUE(paintsFillsWhiteAndLinesBlack(capture));
        EXPECT_TRUE(liesAt(outlineVerticesOffTheFills(capture, outlineReach), outlineEndsApart(pose.step)));
        EXPECT_EQ(looseFillCorners(capture), pose.looseCorners);
    }
}

// Phases that only turn pieces.
const RigidSpan rigidSpans[] = {
    {7, 1, 180, "the model turning over"},
    {8, 1, 30, "the layers opening"},
    {9, 81, 181, "the wings folding down"},
};

TEST_F(LaterStepGeometry, TurningPhasesKeepEveryPieceItsShape)
{
    for (const RigidSpan& span : rigidSpans)
        EXPECT_TRUE(keepsItsShapeThrough(span));
}

// Poses in which the whole paper lies in one plane, to within its layers.
const PlaneCase planeCases[] = {
    {6, 1, zAxis, {0, 0, 0.087}, 0.09, "the diamond, tip and corners barely lifted"},
    {6, 69, zAxis, {0, 0, 0.087}, 0.09, "the long narrow diamond laid over the square one"},
    {7, 90, xAxis, {0, 0, 0}, 0.44, "the model edge-on half-way through the turn"},
    {7, 249, zAxis, {0, 0, 0}, 0.44, "both faces folded"},
    {8, 1, zAxis, {0, 0, 0}, 0.11, "the layers 1 degree apart"},
    {9, 1, zAxis, {0, 0, 0}, 0.34, "the wings standing up"},
};

TEST_F(LaterStepGeometry, FlatPosesLieInTheirPlane)
{
    for (const PlaneCase& pose : planeCases)
        EXPECT_TRUE(liesInPlane(pose));
}

// The first moves of each step and the sides its outlines lie on. The
// frames of steps 8 and 9 are 1 up; step 8's two layers open about the
// centre line, by 1 degree each way on the first frame.
const Placement upOne = translated(Placement{}, {0, 1, 0});
const Placement layerA = rotated(upOne, 1, yAxis);
const Placement layerB = rotated(upOne, -1, yAxis);
const Placement turnedOver = rotated(Placement{}, 180, yAxis);

const struct {
    int step;
    int tick;
    Point point;
    PrimitiveKind kind;
    const char* what;
} startLandmarks[] = {
    {6, 1, {0, 1, 0.03}, PrimitiveKind::line, "centre line's top, on the crease, 0.03 in front"},
    {7, 180, turnedOver.place({0, 11, 0.4}), PrimitiveKind::polygon, "turned: step 6's narrow diamond's top"},
    {7, 180, turnedOver.place({0, -9, 0.4}), PrimitiveKind::polygon, "turned: its bottom"},
    {7, 180, turnedOver.place({4, 1, 0.1}), PrimitiveKind::polygon, "turned: its right corner"},
    {7, 180, turnedOver.place({0, 5, 0}), PrimitiveKind::polygon, "turned: the back layer's top corner"},
    {7, 180, turnedOver.place({0, -9.2, 0}), PrimitiveKind::polygon, "turned: the back layer's bottom corner"},
    {7, 180, turnedOver.place({7.1, -2.1, 0}), PrimitiveKind::polygon, "turned: the back layer's right corner"},
    {7, 180, turnedOver.place({0, 5, -0.02}), PrimitiveKind::line, "turned: the top triangle's outline 0.02 behind it"},
    {7, 180, turnedOver.place({0, 1, -0.03}), PrimitiveKind::line, "turned: the centre line 0.03 behind the layer"},
    {8, 1, upOne.place({0, 10.2, 0}), PrimitiveKind::polygon, "upper flaps' tip on the centre line"},
    {8, 1, upOne.place({0, 0, 0}), PrimitiveKind::polygon, "hinge's middle"},
    {8, 1, layerA.place({4, 0, 0}), PrimitiveKind::polygon, "layer A's right corner"},
    {8, 1, layerA.place({-3.2, -2, 0}), PrimitiveKind::polygon, "layer A's left body corner"},
    {8, 1, layerB.place({4, 0, 0}), PrimitiveKind::polygon, "layer B's right corner"},
    {8, 1, layerB.place({-3.2, -2, 0}), PrimitiveKind::polygon, "layer B's left body corner"},
    {8, 1, layerA.place({0, -10.2, 0}), PrimitiveKind::polygon, "points hanging straight down"},
    {8, 1, layerA.place({0, 10.2, 0.03}), PrimitiveKind::line, "layer A's outlines in front of it"},
    {8, 1, layerB.place({0, 10.2, -0.03}), PrimitiveKind::line, "layer B's outlines behind it"},
    {9, 1, upOne.place({6.125, 4, 0.11}), PrimitiveKind::polygon, "neck's outer crease corner, front layer"},
    {9, 1, upOne.place({6.125, 4, -0.11}), PrimitiveKind::polygon, "neck's outer crease corner, back layer"},
};

TEST_F(LaterStepGeometry, FoldsStartFromTheirLandmarks)
{
    for (const auto& landmark : startLandmarks) {
        SCOPED_TRACE(poseName(landmark.step, landmark.tick) + ": " + landmark.what);
        EXPECT_TRUE(drawsPointAt(captureStep(landmark.step, landmark.tick), landmark.point, landmark.kind));
    }
}

// With its record at the reset values each step's paper has exactly the
// corners of the shape the step before left, in place, whatever the fills
// that share them: the moving pieces lie on the fixed ones.
TEST_F(LaterStepGeometry, AtRestThePaperHasTheCornersOfItsShape)
{
    const std::vector<Point> diamond = {{0, 5, 0},  {-7.1, -2.1, 0}, {7.1, -2.1, 0}, {0, -9.2, 0},
                                        {-4, 1, 0}, {4, 1, 0},       {0, 1, 0}};
    std::vector<Point> twoFaced = diamond;
    twoFaced.insert(twoFaced.end(), {{0, 11, 0.4}, {0, -9, 0.4}, {-4, 1, 0.1}, {4, 1, 0.1}});
    std::vector<Point> narrow;
    for (Point p : {Point{0, 10.2, 0}, {0, 0, 0}, {-4, 0, 0}, {4, 0, 0}, {-3.2, -2, 0}, {3.2, -2, 0}, {0, -10.2, 0}})
        narrow.push_back(upOne.place(p));
    std::vector<Point> crane;
    for (Point p : {Point{0, 4, 0},
                    {-4, 0, 0.3},
                    {4, 0, 0.3},
                    {-4, 0, -0.3},
                    {4, 0, -0.3},
                    {0, 10.2, 0},
                    {0, 0, 0},
                    {-4, 0, 0},
                    {4, 0, 0},
                    {3.2, -2, 0.3},
                    {-3.2, -2, 0.3},
                    {3.2, -2, -0.3},
                    {-3.2, -2, -0.3},
                    {6.13, 4, 0.1},
                    {6.13, 4, -0.1},
                    {4.7, 4, 0},
                    {-7.2, 6, 0},
                    {7.2, 6, 0}})
        crane.push_back(upOne.place(p));
    const struct {
        int step;
        const std::vector<Point>& corners;
        const char* what;
    } rests[] = {
        {6, diamond, "the diamond with its crease"},
        {7, twoFaced, "the diamond's back layer, step 6's narrow diamond in front"},
        {8, narrow, "the narrow diamond, 1 up, its points hanging down"},
        {9, crane, "ridge, wings up, lower body, neck, tail and head"},
    };
    for (const auto& rest : rests) {
        SCOPED_TRACE("step " + std::to_string(rest.step) + ": " + rest.what);
        EXPECT_TRUE(hasFillCorners(captureStep(rest.step, 0), rest.corners));
    }
}

// The outlines of each layer lie on its own side: the flaps' outer edges.
TEST_F(LaterStepGeometry, Step8LayersAreOutlinedOnTheirOwnSides)
{
    const Capture first = captureStep(8, 1);
    for (double side : {1.0, -1.0}) {
        const Placement layer = side > 0 ? layerA : layerB;
        const double lift = 0.03 * side;
        SCOPED_TRACE(side > 0 ? "layer A, in front" : "layer B, behind");
        EXPECT_TRUE(drawsSegment(first, layer.place({4, 0, lift}), layer.place({0, 10.2, lift}), 1e-3));
        EXPECT_TRUE(drawsSegment(first, layer.place({0, 10.2, lift}), layer.place({-4, 0, lift}), 1e-3));
    }
}

TEST_F(LaterStepGeometry, VertexCounts)
{
    // Feedback returns each quad as two triangles: the 150 vertices of step 9
    // include two quads, which come back as 154.
    const struct {
        int step;
        int vertices;
    } counts[] = {{6, 73}, {7, 85}, {8, 108}, {9, 150 + 2 * 2}};
    for (const auto& c : counts) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        EXPECT_EQ(captureStep(c.step, 1).vertexCount(), c.vertices);
    }
}

TEST_F(LaterStepGeometry, Step6FirstFrameAndEndPose)
{
    const Capture first = captureStep(6, 1);
    EXPECT_TRUE(drawsPointAt(first, {0, -8.909, 0.144}, PrimitiveKind::polygon));

    // The tip stops short of the mirror of the bottom corner (11.2), the side
    // corners 0.2 short of the centre line, both one increment off the paper.
    const Capture end = captureStep(6, 69);
    EXPECT_TRUE(drawsPointAt(end, {0, 10.879, 0.144}, PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, {0, 10.879, 0.174}, PrimitiveKind::line));
    EXPECT_TRUE(drawsPointAt(end, {0, 10.879, 0.144}, PrimitiveKind::line)) << "one outline lies on its fill";
    EXPECT_TRUE(drawsPointAt(end, {0.2, 0.867, 0.057}, PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, {-0.2, 0.867, 0.057}, PrimitiveKind::polygon));
    EXPECT_FALSE(drawsPointAt(end, {0, 11.2, 0}, PrimitiveKind::polygon, 0.05));
    // The square diamond behind still shows its side corners, unoutlined.
    EXPECT_TRUE(drawsPointAt(end, {7.1, -2.1, 0}, PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, {-7.1, -2.1, 0}, PrimitiveKind::polygon));
    EXPECT_FALSE(drawsPointAt(end, {7.1, -2.1, 0}, PrimitiveKind::line, 0.05));
}

TEST_F(LaterStepGeometry, Step7FoldFacesTheViewerAfterTheTurn)
{
    // 181 degrees about +Y takes (x, y, z) to (x cos a + z sin a, y, z cos a - x sin a).
    const double a = 181.0 * 3.14159265358979323846 / 180.0;
    const auto turned181 = [a](Point p) {
        return Point{p.x * std::cos(a) + p.z * std::sin(a), p.y, p.z * std::cos(a) - p.x * std::sin(a)};
    };
    const Capture end = captureStep(7, 249);
    EXPECT_TRUE(drawsPointAt(end, turned181({0, 10.879, -0.144}), PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, turned181({0.2, 0.867, -0.057}), PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, turned181({-0.2, 0.867, -0.057}), PrimitiveKind::polygon));
    // After the turn the folded tip stands toward the viewer and the long
    // diamond of step 6 lies behind the layer.
    EXPECT_TRUE(drawsPointAt(end, {0.0025, 10.879, 0.144}, PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, {-0.007, 11, -0.4}, PrimitiveKind::polygon));

    // During the turn nothing is folded: the tip is still on the bottom corner.
    const Capture turning = captureStep(7, 180);
    EXPECT_TRUE(drawsPointAt(turning, {0, -9.2, 0}, PrimitiveKind::polygon));
    EXPECT_FALSE(drawsPointAt(turning, {0, -8.909, 0}, PrimitiveKind::polygon, 0.05));
}

// The four moving tips of step 8 in the order drawn: layer A right and left,
// layer B left and right. Each lower-point group draws two flaps of one
// polygon and three lines; the tip is the second or third polygon vertex.
std::vector<CapturedVertex> step8Tips(const Capture& capture)
{
    const size_t firstPointFlap = 8;
    const size_t tipVertex[4] = {1, 2, 2, 1};
    std::vector<CapturedVertex> tips;
    for (size_t k = 0; k < 4; ++k)
        tips.push_back(capture.primitives.at((firstPointFlap + k) * 4).vertices.at(tipVertex[k]));
    return tips;
}

TEST_F(LaterStepGeometry, Step8TipsMeetNearTheMiddlePlane)
{
    // While the points swing (up to tick 162; tick 163 already starts the
    // closing), each tip stays within 0.01 of z = 0 once its layer's turn is
    // applied; while the layers close, within about 0.08 (0.0801 at most).
    for (int tick = 31; tick <= 183; ++tick) {
        const double bound = tick <= 162 ? 0.01 : 0.081;
        for (const CapturedVertex& tip : step8Tips(captureStep(8, tick)))
            ASSERT_LE(std::fabs(tip.z), bound) << "tick " << tick << " tip " << describe(tip);
    }
    // At the end the points rise to either side, between the layers.
    const std::vector<CapturedVertex> tips = step8Tips(captureStep(8, 183));
    const double side[4] = {1, -1, -1, 1};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(tips[k].x, 7.2 * side[k], 0.01);
        EXPECT_NEAR(tips[k].y, 6.2 + 1, 1e-3); // the step's frame is 1 up
        EXPECT_LE(std::fabs(tips[k].z), 0.08);
    }
}

TEST_F(LaterStepGeometry, Step9HeadDownWingsSpread)
{
    const Point up = {0, 1, 0}; // the step's frame in the paper frame
    const auto inPaper = [up](Point p) { return Point{p.x + up.x, p.y + up.y, p.z + up.z}; };

    const Capture first = captureStep(9, 1);
    EXPECT_TRUE(drawsPointAt(first, inPaper({7.2, 5.95, 0}), PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(first, inPaper({0, 10.2, 0}), PrimitiveKind::polygon));

    const Capture end = captureStep(9, 181);
    EXPECT_TRUE(drawsPointAt(end, inPaper({7.2, 1.95, 0}), PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, inPaper({6.135, 4, 0.09}), PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, inPaper({6.135, 4, -0.09}), PrimitiveKind::polygon));
    // 101 degrees: the first wing 11 degrees below level toward the viewer,
    // the second away; 10.2 * (cos 101, sin 101) = (-1.946, 10.013).
    EXPECT_TRUE(drawsPointAt(end, inPaper({0, -1.946, 10.013}), PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, inPaper({0, -1.946, -10.013}), PrimitiveKind::polygon));
    EXPECT_FALSE(drawsPointAt(end, inPaper({0, 10.2, 0}), PrimitiveKind::polygon, 0.05));
}

} // namespace
