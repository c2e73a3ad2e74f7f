// The paper that fold steps 1 to 5 draw, captured through GL feedback on real
// Mesa. Each case poses a step by running its timeline, then compares the whole
// drawing, primitive by primitive and vertex by vertex, with one worked out here
// from the fold geometry in double precision; further tests check the poses the
// folds are meant to reach, from the captured vertices alone.
#include "lesson/steps.h"
#include "tests/lesson/feedback.h"
#include "tests/lesson/placement.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// --- Expected drawings -------------------------------------------------------

// The frame each step is drawn in.
const Placement paperFrame = {};

struct Shape {
    PrimitiveKind kind;  // polygons are white fills, lines black outlines
    std::vector<Point> vertices;
};

using Drawing = std::vector<Shape>;

void addTriangles(Drawing& d, const Placement& f, std::initializer_list<Point> vertices)
{
    const Point* v = vertices.begin();
    for (size_t i = 0; i + 2 < vertices.size(); i += 3)
        d.push_back({PrimitiveKind::polygon, {f.place(v[i]), f.place(v[i + 1]), f.place(v[i + 2])}});
}

void addSegment(Drawing& d, const Placement& f, Point a, Point b)
{
    d.push_back({PrimitiveKind::line, {f.place(a), f.place(b)}});
}

// A triangle filled, then outlined edge by edge in the order of its corners,
// the outline `lift` in front of the fill.
void addFlap(Drawing& d, const Placement& f, Point a, Point b, Point c, double lift)
{
    addTriangles(d, f, {a, b, c});
    const Point up = {0, 0, lift};
    auto lifted = [&](Point p) { return Point{p.x + up.x, p.y + up.y, p.z + up.z}; };
    addSegment(d, f, lifted(a), lifted(b));
    addSegment(d, f, lifted(b), lifted(c));
    addSegment(d, f, lifted(c), lifted(a));
}

// The squash-fold flap of steps 3 and 4 on its hinge x = 0.
void addSquashFlap(Drawing& d, const Placement& base, double flapAngle, double tipSlide, double spread)
{
    const Placement f = rotated(base, flapAngle, yAxis);
    const Point top = {0, 5, 0};
    const Point tip = {14.2 - tipSlide, 5 - tipSlide, 0};
    const Point right = {7.1 - spread, -2.1, -spread};
    const Point left = {7.1 - spread, -2.1, spread};
    const Point bottom = {0, -9.2, 0};
    addFlap(d, f, top, tip, right, 0);
    addFlap(d, f, top, tip, left, 0);
    addFlap(d, f, top, right, bottom, 0);
    addFlap(d, f, top, left, bottom, 0);
}

Drawing expectStep1()
{
    Drawing d;
    const Placement diagonal = rotated(paperFrame, 45, zAxis);
    addTriangles(d, diagonal, {{0, 14.2, -0.2}, {-14.2, 0, -0.2}, {0, -14.2, -0.2}});
    const Placement flap = rotated(diagonal, Step1Anim.flapAngle, yAxis);
    addSegment(d, flap, {0, 14.2, 0}, {14.2, 0, 0});
    addSegment(d, flap, {14.2, 0, 0}, {0, -14.2, 0});
    addSegment(d, flap, {0, -14.2, 0}, {0, 14.2, 0});
    addTriangles(d, flap, {{0, 14.2, 0}, {0, -14.2, 0}, {14.2, 0, 0}});
    return d;
}

Drawing expectStep2()
{
    Drawing d;
    const Placement diagonal = rotated(paperFrame, -45, zAxis);
    addTriangles(d, diagonal, {{0, 0, 0}, {0, -14.2, 0}, {14.2, 0, 0}});
    const Placement flap = rotated(diagonal, Step2Anim.flapAngle, yAxis);
    addTriangles(d, flap, {{0, 0, 0}, {-14.2, 0, 0}, {0, -14.2, 0}});
    addSegment(d, flap, {0, 0, 0.03}, {0, -14.2, 0.03});
    addSegment(d, flap, {0, -14.2, 0}, {-14.2, 0, 0});
    addSegment(d, flap, {-14.2, 0, 0}, {0, 0, 0});
    return d;
}

Drawing expectStep3()
{
    Drawing d;
    const Step3Record& s = Step3Anim;
    const Placement lower = rotated(translated(paperFrame, {0, s.rise, 0}), s.spinAngle, zAxis);
    addTriangles(d, lower, {{0, 0, 0}, {-10, -10, 0}, {10, -10, 0}});
    if (s.flapVisible == 1.0f)
        addSquashFlap(d, paperFrame, s.flapAngle, s.tipSlide, s.spread);
    return d;
}

Drawing expectStep4()
{
    Drawing d;
    const Step4Record& s = Step4Anim;
    const Placement model = rotated(paperFrame, s.turnAngle, yAxis);
    addTriangles(d, model, {{0, 5, 0}, {-7.1, -2.1, 0}, {0, -9.2, 0}, {0, 5, 0}, {0, -9.2, 0}, {7.1, -2.1, 0}});
    addSquashFlap(d, model, s.flapAngle, s.tipSlide, s.spread);
    return d;
}

Drawing expectStep5()
{
    Drawing d;
    const Step5Record& s = Step5Anim;
    const double lift = 0.03;
    const Point rightCorner = {7.1 - s.cornerInset, -2.1 + s.cornerRise, s.cornerLift};
    const Point leftCorner = {-7.1 + s.cornerInset, -2.1 + s.cornerRise, s.cornerLift};
    addTriangles(d, paperFrame, {{0, 1, 0}, {0, -9.2, 0}, {4, 1, 0}});
    addTriangles(d, paperFrame, {{0, 1, 0}, {0, -9.2, 0}, {-4, 1, 0}});
    addSegment(d, paperFrame, {0, 1, lift}, {0, -9.2, lift});
    addSegment(d, paperFrame, {4, 1, lift}, {-4, 1, lift});
    const Placement top = rotated(translated(paperFrame, {0, 1, 0}), s.topFlapAngle, xAxis);
    addFlap(d, top, {0, 4, 0}, {-4, 0, 0}, {4, 0, 0}, lift);
    addFlap(d, paperFrame, {4, 1, 0}, {0, -9.2, 0}, rightCorner, lift);
    addFlap(d, paperFrame, {-4, 1, 0}, leftCorner, {0, -9.2, 0}, lift);
    return d;
}

// --- Cases ------------------------------------------------------------------

struct StepOps {
    int step;
    void (*start)();
    void (*advance)();
    void (*draw)();
    Drawing (*expect)();
};

const StepOps stepOps[] = {
    {1, startStep1, advanceStep1, drawStep1, expectStep1},
    {2, startStep2, advanceStep2, drawStep2, expectStep2},
    {3, startStep3, advanceStep3, drawStep3, expectStep3},
    {4, startStep4, advanceStep4, drawStep4, expectStep4},
    {5, startStep5, advanceStep5, drawStep5, expectStep5},
};

struct PoseCase {
    int step;
    int tick;
    int vertexCount;
};

// Ticks in every phase, at phase boundaries and in the final pose.
const PoseCase poseCases[] = {
    {1, 1, 12}, {1, 90, 12}, {1, 133, 12}, {1, 181, 12},
    {2, 1, 12}, {2, 47, 12}, {2, 181, 12},
    {3, 1, 3}, {3, 40, 3}, {3, 64, 3}, {3, 65, 39}, {3, 120, 39}, {3, 190, 39}, {3, 226, 39},
    {4, 1, 42}, {4, 90, 42}, {4, 200, 42}, {4, 271, 42}, {4, 300, 42}, {4, 341, 42},
    {5, 1, 37}, {5, 35, 37}, {5, 60, 37}, {5, 161, 37}, {5, 251, 37}, {5, 300, 37}, {5, 466, 37}, {5, 503, 37},
};

const StepOps& opsFor(int step)
{
    return stepOps[step - 1];
}

// Starts `step` and runs it to the end of `tick`, as the frames after its key
// press do; then captures what it draws.
Capture poseAndCapture(int step, int tick)
{
    const StepOps& ops = opsFor(step);
    ops.start();
    for (int i = 0; i < tick; ++i)
        ops.advance();
    return captureDrawing(ops.draw);
}

std::string describe(const CapturedVertex& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.4f, %.4f, %.4f)", v.x, v.y, v.z);
    return text;
}

double distance(const CapturedVertex& v, Point p)
{
    return std::sqrt((v.x - p.x) * (v.x - p.x) + (v.y - p.y) * (v.y - p.y) + (v.z - p.z) * (v.z - p.z));
}

// Captured vertices come back to about 1e-5; single-precision matrices add
// a few more millionths.
const double vertexTolerance = 2e-4;

void expectDrawing(const Capture& capture, const Drawing& expected)
{
    ASSERT_EQ(capture.primitives.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("primitive " + std::to_string(i));
        const CapturedPrimitive& got = capture.primitives[i];
        const Shape& want = expected[i];
        ASSERT_EQ(got.kind, want.kind);
        ASSERT_EQ(got.vertices.size(), want.vertices.size());
        const float shade = want.kind == PrimitiveKind::polygon ? 1.0f : 0.0f;
        for (size_t k = 0; k < want.vertices.size(); ++k) {
            const CapturedVertex& v = got.vertices[k];
            EXPECT_LE(distance(v, want.vertices[k]), vertexTolerance)
                << "vertex " << k << " at " << describe(v) << ", expected (" << want.vertices[k].x << ", "
                << want.vertices[k].y << ", " << want.vertices[k].z << ")";
            EXPECT_EQ(v.r, shade);
            EXPECT_EQ(v.g, shade);
            EXPECT_EQ(v.b, shade);
        }
    }
}

bool hasVertexNear(const Capture& capture, Point p, double tolerance)
{
    for (const CapturedPrimitive& primitive : capture.primitives)
        for (const CapturedVertex& v : primitive.vertices)
            if (distance(v, p) <= tolerance)
                return true;
    return false;
}

class StepGeometry : public GLTest {};

} // namespace

TEST_F(StepGeometry, EachPoseDrawsTheExpectedPaperAndRestoresTheMatrixStack)
{
    for (const PoseCase& c : poseCases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " tick " + std::to_string(c.tick));
        Capture capture = poseAndCapture(c.step, c.tick);
        ASSERT_TRUE(capture.complete()) << "GL error " << capture.error;
        EXPECT_EQ(capture.stackDepthAfter, capture.stackDepthBefore);
        EXPECT_TRUE(capture.matrixRestored);
        EXPECT_EQ(capture.vertexCount(), c.vertexCount);
        expectDrawing(capture, opsFor(c.step).expect());
    }
}

TEST_F(StepGeometry, DrawingLeavesTheRecordAlone)
{
    for (const StepOps& ops : stepOps) {
        SCOPED_TRACE("step " + std::to_string(ops.step));
        Capture before = poseAndCapture(ops.step, 100);
        Capture again = captureDrawing(ops.draw);
        ASSERT_EQ(again.primitives.size(), before.primitives.size());
        for (size_t i = 0; i < before.primitives.size(); ++i)
            for (size_t k = 0; k < before.primitives[i].vertices.size(); ++k)
                EXPECT_EQ(describe(again.primitives[i].vertices[k]), describe(before.primitives[i].vertices[k]));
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
    {1, 90, {0, 0, 14.2}, "flap corner standing 14.2 in front of the fold line"},
    {1, 181, {-10.039, -10.039, -0.248}, "flap corner 1 degree past the bottom-left corner, 0.05 behind the fixed half"},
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
        Capture capture = poseAndCapture(c.step, c.tick);
        EXPECT_TRUE(hasVertexNear(capture, c.point, 0.005));
    }
}

TEST_F(StepGeometry, Step2FlapEndsJustBehindTheFixedQuarter)
{
    Capture capture = poseAndCapture(2, 181);
    // The flap's fill is the second triangle; it touches z = 0 only on the fold line.
    ASSERT_GE(capture.primitives.size(), 2u);
    for (const CapturedVertex& v : capture.primitives[1].vertices) {
        EXPECT_LE(v.z, 1e-5) << describe(v);
        EXPECT_GE(v.z, -0.25) << describe(v);
    }
}

TEST_F(StepGeometry, Step3FlapAppearsOnlyFromTick65OfEachRun)
{
    EXPECT_EQ(poseAndCapture(3, 64).vertexCount(), 3);
    EXPECT_EQ(poseAndCapture(3, 65).vertexCount(), 39);
    // A restart hides it again until its own tick 65.
    startStep3();
    advanceStep3();
    EXPECT_EQ(captureDrawing(drawStep3).vertexCount(), 3);
}
