// Fold steps 6 to 9 as GL receives them: every block, vertex by vertex and
// in order, with its colour, against the paper worked out here in double
// precision from the fold coordinates; then the poses the folds must reach.

#include "lesson/steps.h"
#include "tests/lesson/feedback.h"
#include "tests/lesson/placement.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const double tolerance = 1e-4;

bool near(const CapturedVertex& v, Point p, double tol = tolerance)
{
    return std::fabs(v.x - p.x) <= tol && std::fabs(v.y - p.y) <= tol && std::fabs(v.z - p.z) <= tol;
}

std::string describe(Point p)
{
    char text[80];
    std::snprintf(text, sizeof text, "(%.5f, %.5f, %.5f)", p.x, p.y, p.z);
    return text;
}

std::string describe(const CapturedVertex& v)
{
    return describe(Point{v.x, v.y, v.z});
}

Point lifted(Point p, double dz)
{
    return {p.x, p.y, p.z + dz};
}

// The paper that a drawing should send, block by block, in the order sent.
struct Sketch {
    enum Shape { triangle, quad, segment };
    struct Item {
        Shape shape;
        std::vector<Point> points;
    };

    Placement at;
    std::vector<Item> items;

    void add(Shape shape, std::vector<Point> points)
    {
        for (Point& p : points)
            p = at.place(p);
        items.push_back({shape, points});
    }
    void triangles(std::vector<Point> points)
    {
        for (size_t i = 0; i + 2 < points.size(); i += 3)
            add(triangle, {points[i], points[i + 1], points[i + 2]});
    }
    void segments(std::vector<Point> ends)
    {
        for (size_t i = 0; i + 1 < ends.size(); i += 2)
            add(segment, {ends[i], ends[i + 1]});
    }
    void outline(std::vector<Point> corners, double dz)
    {
        for (size_t i = 0; i < corners.size(); ++i)
            add(segment, {lifted(corners[i], dz), lifted(corners[(i + 1) % corners.size()], dz)});
    }
    // A white fill (three or four corners) and its black outline, lifted dz.
    void flap(std::vector<Point> corners, double dz)
    {
        if (corners.size() == 4)
            add(quad, corners);
        else
            triangles(corners);
        outline(corners, dz);
    }
};

testing::AssertionResult colourIs(const CapturedPrimitive& p, float level)
{
    for (const CapturedVertex& v : p.vertices)
        if (v.r != level || v.g != level || v.b != level)
            return testing::AssertionFailure() << "colour (" << v.r << ", " << v.g << ", " << v.b << ")";
    return testing::AssertionSuccess();
}

// A quad a, b, c, d may come back split along either diagonal, as the
// triangles {a, b, d} and {b, c, d} or {a, b, c} and {a, c, d}; corners out
// of order (a bow tie) give neither pair.
int cornerIndex(const CapturedVertex& v, const std::vector<Point>& corners)
{
    for (size_t k = 0; k < corners.size(); ++k)
        if (near(v, corners[k]))
            return static_cast<int>(k);
    return -1;
}

int cornerSet(const CapturedPrimitive& half, const std::vector<Point>& corners)
{
    if (half.kind != PrimitiveKind::polygon || half.vertices.size() != 3)
        return 0;
    int set = 0;
    for (const CapturedVertex& v : half.vertices) {
        const int k = cornerIndex(v, corners);
        if (k < 0)
            return 0;
        set |= 1 << k;
    }
    return set;
}

bool quadMatches(const CapturedPrimitive& first, const CapturedPrimitive& second, const std::vector<Point>& corners)
{
    const int a = 1, b = 2, c = 4, d = 8;
    const int halves[2] = {cornerSet(first, corners), cornerSet(second, corners)};
    const auto split = [&halves](int one, int other) {
        return (halves[0] == one && halves[1] == other) || (halves[0] == other && halves[1] == one);
    };
    return split(a | b | d, b | c | d) || split(a | b | c, a | c | d);
}

testing::AssertionResult drawsSketch(const Capture& capture, const Sketch& sketch)
{
    if (!capture.complete())
        return testing::AssertionFailure() << "feedback incomplete";
    const std::vector<CapturedPrimitive>& got = capture.primitives;
    size_t at = 0;
    for (size_t i = 0; i < sketch.items.size(); ++i) {
        const Sketch::Item& item = sketch.items[i];
        const size_t taken = item.shape == Sketch::quad ? 2 : 1;
        if (at + taken > got.size())
            return testing::AssertionFailure() << "drawing ends before sketch item " << i;
        const float level = item.shape == Sketch::segment ? 0.0f : 1.0f;
        for (size_t k = 0; k < taken; ++k)
            if (testing::AssertionResult colour = colourIs(got[at + k], level); !colour)
                return testing::AssertionFailure() << "item " << i << ": " << colour.message();
        bool same;
        if (item.shape == Sketch::quad) {
            same = quadMatches(got[at], got[at + 1], item.points);
        } else {
            const PrimitiveKind kind = item.shape == Sketch::segment ? PrimitiveKind::line : PrimitiveKind::polygon;
            same = got[at].kind == kind && got[at].vertices.size() == item.points.size();
            for (size_t k = 0; same && k < item.points.size(); ++k)
                same = near(got[at].vertices[k], item.points[k]);
        }
        if (!same) {
            testing::AssertionResult failure = testing::AssertionFailure();
            failure << "item " << i << " expected";
            for (Point p : item.points)
                failure << " " << describe(p);
            failure << "\n  drawn";
            for (size_t k = 0; k < taken; ++k)
                for (const CapturedVertex& v : got[at + k].vertices)
                    failure << " " << describe(v);
            return failure;
        }
        at += taken;
    }
    if (at != got.size())
        return testing::AssertionFailure() << got.size() - at << " primitives drawn beyond the sketch";
    return testing::AssertionSuccess();
}

// ---- The paper of each step, from its record.

// The layer a petal fold works on; `side` is +1 when its outlines face +z
// (step 6) and -1 when they face -z (step 7).
void sketchPetalPieces(Sketch& s, double cornerInset, double cornerRise, double cornerLift, double tipRise,
                       double tipLift, double side)
{
    const double d = 0.03 * side;
    const Point t = {0, -9.2 + tipRise, tipLift};
    const Point cr = {7.1 - cornerInset, -2.1 + cornerRise, cornerLift};
    const Point cl = {-7.1 + cornerInset, -2.1 + cornerRise, cornerLift};
    s.flap({{0, 1, 0}, t, {4, 1, 0}}, d);
    s.flap({{0, 1, 0}, t, {-4, 1, 0}}, 0);
    s.flap({{4, 1, 0}, {0, -9.2, 0}, cr}, d);
    s.flap({{-4, 1, 0}, cl, {0, -9.2, 0}}, d);
    s.flap({{4, 1, 0}, t, cr}, d);
    s.flap({{-4, 1, 0}, cl, t}, d);
}

void sketchPetalCentre(Sketch& s, double side)
{
    const double d = 0.03 * side;
    s.triangles({{0, 1, 0}, {0, -9.2, 0}, {4, 1, 0}, {0, 1, 0}, {0, -9.2, 0}, {-4, 1, 0}});
    s.segments({{0, 1, d}, {0, -9.2, d}, {4, 1, d}, {-4, 1, d}});
}

Sketch sketchStep6(const Step6Record& r)
{
    Sketch s;
    sketchPetalCentre(s, 1);
    s.triangles({{0, 5, 0}, {-7.1, -2.1, 0}, {0, -9.2, 0}, {0, 5, 0}, {0, -9.2, 0}, {7.1, -2.1, 0}});
    s.at = translated(Placement{}, {0, 1, 0});
    s.triangles({{0, 4, 0}, {-4, 0, 0}, {4, 0, 0}});
    s.at = Placement{};
    sketchPetalPieces(s, r.cornerInset, r.cornerRise, r.cornerLift, r.tipRise, r.tipLift, 1);
    return s;
}

Sketch sketchStep7(const Step7Record& r)
{
    Sketch s;
    const Placement model = rotated(Placement{}, r.turnAngle, yAxis);
    s.at = model;
    sketchPetalCentre(s, -1);
    s.triangles({{0, 11, 0.4}, {-4, 1, 0.1}, {0, -9, 0.4}, {0, 11, 0.4}, {0, -9, 0.4}, {4, 1, 0.1}});
    s.segments({{0, 11.2, 0.43}, {-4, 1, 0.13}, {-4, 1, 0.13}, {0, -9.2, 0.43}, {0, -9.2, 0.43}, {0, 11.2, 0.43}});
    s.at = translated(model, {0, 1, 0});
    s.flap({{0, 4, 0}, {-4, 0, 0}, {4, 0, 0}}, -0.02);
    s.at = model;
    sketchPetalPieces(s, r.cornerInset, r.cornerRise, r.cornerLift, r.tipRise, r.tipLift, -1);
    return s;
}

Sketch sketchStep8(const Step8Record& r)
{
    Sketch s;
    const Placement frame = translated(Placement{}, {0, 1, 0});
    const Placement layerA = rotated(frame, r.openAngle, yAxis);
    const Placement layerB = rotated(frame, -r.openAngle, yAxis);
    const double y = -10.2 + r.tipRise;
    s.at = layerA;
    s.flap({{0, 10.2, 0}, {0, 0, 0}, {4, 0, 0}}, 0.03);
    s.flap({{0, 10.2, 0}, {-4, 0, 0}, {0, 0, 0}}, 0.03);
    s.at = layerB;
    s.flap({{0, 10.2, 0}, {0, 0, 0}, {4, 0, 0}}, -0.03);
    s.flap({{0, 10.2, 0}, {-4, 0, 0}, {0, 0, 0}}, -0.03);
    s.at = layerA;
    s.flap({{0, 0, 0}, {3.2, -2, 0}, {4, 0, 0}}, 0.03);
    s.flap({{0, 0, 0}, {-4, 0, 0}, {-3.2, -2, 0}}, -0.03);
    s.at = layerB;
    s.flap({{0, 0, 0}, {-4, 0, 0}, {-3.2, -2, 0}}, 0.03);
    s.flap({{0, 0, 0}, {3.2, -2, 0}, {4, 0, 0}}, -0.03);
    s.at = layerA;
    s.flap({{0, 0, 0}, {r.tipSpread, y, r.tipLift}, {3.2, -2, 0}}, 0.03);
    s.flap({{0, 0, 0}, {-3.2, -2, 0}, {-r.tipSpread, y, -r.tipLift}}, -0.03);
    s.at = layerB;
    s.flap({{0, 0, 0}, {-3.2, -2, 0}, {-r.tipSpread, y, r.tipLift}}, 0.03);
    s.flap({{0, 0, 0}, {r.tipSpread, y, -r.tipLift}, {3.2, -2, 0}}, -0.03);
    return s;
}

Sketch sketchStep9(const Step9Record& r)
{
    Sketch s;
    const Placement frame = translated(Placement{}, {0, 1, 0});
    const double cx = 6.13 - r.cornerInset;
    const double cz = 0.1 + r.cornerLift;
    const double hy = 6 - r.headDrop;
    s.at = frame;
    s.flap({{0, 4, 0}, {-4, 0, 0.3}, {4, 0, 0.3}}, 0.03);
    s.flap({{0, 4, 0}, {-4, 0, -0.3}, {4, 0, -0.3}}, -0.03);
    s.at = rotated(frame, r.wingAngle, xAxis);
    s.flap({{0, 10.2, 0}, {0, 0, 0}, {4, 0, 0}}, 0.03);
    s.flap({{0, 10.2, 0}, {-4, 0, 0}, {0, 0, 0}}, -0.03);
    s.at = rotated(frame, -r.wingAngle, xAxis);
    s.flap({{0, 10.2, 0}, {0, 0, 0}, {4, 0, 0}}, -0.03);
    s.flap({{0, 10.2, 0}, {-4, 0, 0}, {0, 0, 0}}, 0.03);
    s.at = frame;
    s.flap({{0, 0, 0}, {3.2, -2, 0.3}, {4, 0, 0}}, 0.03);
    s.flap({{0, 0, 0}, {-4, 0, 0}, {-3.2, -2, -0.3}}, -0.03);
    s.flap({{0, 0, 0}, {-4, 0, 0}, {-3.2, -2, 0.3}}, 0.03);
    s.flap({{0, 0, 0}, {3.2, -2, -0.3}, {4, 0, 0}}, -0.03);
    s.flap({{0, 0, 0}, {3.2, -2, 0.3}, {cx, 4, cz}, {4.7, 4, 0}}, 0);
    s.flap({{0, 0, 0}, {4.7, 4, 0}, {cx, 4, -cz}, {3.2, -2, -0.3}}, 0);
    s.flap({{0, 0, 0}, {-7.2, 6, 0}, {-3.2, -2, 0.3}}, 0);
    s.flap({{0, 0, 0}, {-7.2, 6, 0}, {-3.2, -2, -0.3}}, 0);
    s.triangles({{7.2, hy, 0}, {cx, 4, cz}, {4.7, 4, 0}});
    s.segments({{7.2, hy, 0.03}, {cx, 4, cz + 0.03}, {cx, 4, cz + 0.03}, {4.7, 4, 0}, {4.8, 4, 0}, {7.3, hy, 0.03}});
    s.triangles({{7.2, hy, 0}, {cx, 4, -cz}, {4.7, 4, 0}});
    s.segments({{7.2, hy, 0.03}, {cx, 4, -cz - 0.03}, {cx, 4, -cz - 0.03}, {4.7, 4, 0}, {4.7, 4, 0}, {7.2, hy, 0.03}});
    return s;
}

struct StepOps {
    void (*start)();
    void (*advance)();
    void (*draw)();
    const void* record;
    size_t recordSize;
};

#define STEP_OPS(k) {startStep##k, advanceStep##k, drawStep##k, &Step##k##Anim, sizeof Step##k##Anim}

const StepOps stepOps[10] = {{}, {}, {}, {}, {}, {}, STEP_OPS(6), STEP_OPS(7), STEP_OPS(8), STEP_OPS(9)};

// The record as it stands `tick` frames after the step's key was pressed
// (the trigger and tick 1 happen in the same frame), drawn into feedback.
// Drawing only reads the record.
Capture captureAfter(int step, int tick)
{
    const StepOps& ops = stepOps[step];
    ops.start();
    for (int i = 0; i < tick; ++i)
        ops.advance();
    const std::vector<char> before(static_cast<const char*>(ops.record),
                                   static_cast<const char*>(ops.record) + ops.recordSize);
    Capture capture = captureDrawing(ops.draw);
    EXPECT_EQ(std::memcmp(before.data(), ops.record, ops.recordSize), 0) << "drawing changed the record";
    return capture;
}

Sketch sketchOf(int step)
{
    switch (step) {
    case 6:
        return sketchStep6(Step6Anim);
    case 7:
        return sketchStep7(Step7Anim);
    case 8:
        return sketchStep8(Step8Anim);
    default:
        return sketchStep9(Step9Anim);
    }
}

class LaterStepGeometry : public GLTest {};

// Ticks chosen so that every moving quantity of the step is away from 0 and
// from the others, in more than one phase where the step has several.
TEST_F(LaterStepGeometry, EveryBlockAndVertexInOrder)
{
    const struct {
        int step;
        int tick;
    } poses[] = {
        {6, 20}, {6, 50}, {6, 69},      // rising, falling, end
        {7, 120}, {7, 200}, {7, 249},   // turning only, turned and folding, end
        {8, 20}, {8, 100}, {8, 150}, {8, 175},  // opening, points out, points in, closing
        {9, 30}, {9, 60}, {9, 140}, {9, 181},   // head coming down, corner back, wings, end
    };
    for (const auto& pose : poses) {
        SCOPED_TRACE("step " + std::to_string(pose.step) + " after tick " + std::to_string(pose.tick));
        const Capture capture = captureAfter(pose.step, pose.tick);
        EXPECT_TRUE(capture.matrixRestored);
        EXPECT_TRUE(drawsSketch(capture, sketchOf(pose.step)));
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
        EXPECT_EQ(captureAfter(c.step, 1).vertexCount(), c.vertices);
    }
}

bool drawsPointAt(const Capture& capture, Point p, PrimitiveKind kind, double tol = 1e-3)
{
    for (const CapturedPrimitive& primitive : capture.primitives)
        if (primitive.kind == kind)
            for (const CapturedVertex& v : primitive.vertices)
                if (near(v, p, tol))
                    return true;
    return false;
}

TEST_F(LaterStepGeometry, Step6FirstFrameAndEndPose)
{
    const Capture first = captureAfter(6, 1);
    EXPECT_TRUE(drawsPointAt(first, {0, -8.909, 0.144}, PrimitiveKind::polygon));

    // The tip stops short of the mirror of the bottom corner (11.2), the side
    // corners 0.2 short of the centre line, both one increment off the paper.
    const Capture end = captureAfter(6, 69);
    EXPECT_TRUE(drawsPointAt(end, {0, 10.879, 0.144}, PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, {0, 10.879, 0.174}, PrimitiveKind::line));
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
    const Capture end = captureAfter(7, 249);
    EXPECT_TRUE(drawsPointAt(end, turned181({0, 10.879, -0.144}), PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, turned181({0.2, 0.867, -0.057}), PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, turned181({-0.2, 0.867, -0.057}), PrimitiveKind::polygon));
    // After the turn the folded tip stands toward the viewer and the long
    // diamond of step 6 lies behind the layer.
    EXPECT_TRUE(drawsPointAt(end, {0.0025, 10.879, 0.144}, PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(end, {-0.007, 11, -0.4}, PrimitiveKind::polygon));

    // During the turn nothing is folded: the tip is still on the bottom corner.
    const Capture turning = captureAfter(7, 180);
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
        for (const CapturedVertex& tip : step8Tips(captureAfter(8, tick)))
            ASSERT_LE(std::fabs(tip.z), bound) << "tick " << tick << " tip " << describe(tip);
    }
    // At the end the points rise to either side, between the layers.
    const std::vector<CapturedVertex> tips = step8Tips(captureAfter(8, 183));
    const double side[4] = {1, -1, -1, 1};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(tips[k].x, 7.2 * side[k], 0.01);
        EXPECT_NEAR(tips[k].y, 6.2 + 1, 1e-3);  // the step's frame is 1 up
        EXPECT_LE(std::fabs(tips[k].z), 0.08);
    }
}

TEST_F(LaterStepGeometry, Step9HeadDownWingsSpread)
{
    const Point up = {0, 1, 0};  // the step's frame in the paper frame
    const auto inPaper = [up](Point p) { return Point{p.x + up.x, p.y + up.y, p.z + up.z}; };

    const Capture first = captureAfter(9, 1);
    EXPECT_TRUE(drawsPointAt(first, inPaper({7.2, 5.95, 0}), PrimitiveKind::polygon));
    EXPECT_TRUE(drawsPointAt(first, inPaper({0, 10.2, 0}), PrimitiveKind::polygon));

    const Capture end = captureAfter(9, 181);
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
