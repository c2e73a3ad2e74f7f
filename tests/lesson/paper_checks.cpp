/*
 * Replays fold steps, captures what they draw and tests the captured primitives geometrically.
 * captureStep supplies a pose by driving a step's shared record through the step table; checks
 * that take a Capture only read it, so one can be held and compared with later poses. Points count
 * as equal when they lie within a small distance. Checks returning an AssertionResult stop at the
 * first mismatch and describe it, and those taking a RigidSpan or PlaneCase capture the poses
 * themselves and add the step and tick to the message.
 */
#include "tests/lesson/paper_checks.h"

#include "lesson/step_table.h"
#include "tests/lesson/records.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Each call starts the step again and advances it tick times, so poses can be asked for in any
// order; tick 0 is the state start() leaves. A GL context must be current, as the drawing really
// runs.
Capture captureStep(int step, int tick)
{
    const FoldStep& fold = foldSteps[step];
    fold.start();
    for (int i = 0; i < tick; ++i)
        fold.advance();
    const StepRecordBytes& record = stepRecords[step];
    // A copy of the bytes, because the record is the live object; comparing it with itself after
    // the drawing would prove nothing.
    const std::vector<char> before(static_cast<const char*>(record.bytes),
                                   static_cast<const char*>(record.bytes) + record.size);
    Capture capture = captureDrawing(fold.draw);
    EXPECT_EQ(std::memcmp(before.data(), record.bytes, record.size), 0) << "drawing changed the record";
    return capture;
}

std::string describe(Point p)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.4f, %.4f, %.4f)", p.x, p.y, p.z);
    return text;
}

std::string describe(const CapturedVertex& v)
{
    return describe(Point{v.x, v.y, v.z});
}

double distance(const CapturedVertex& v, Point p)
{
    return std::sqrt((v.x - p.x) * (v.x - p.x) + (v.y - p.y) * (v.y - p.y) + (v.z - p.z) * (v.z - p.z));
}

namespace {

double distance(const CapturedVertex& a, const CapturedVertex& b)
{
    return distance(a, Point{b.x, b.y, b.z});
}

// Captured vertices come back to about 1e-5; single-precision matrices add
// a few more millionths.
const double lengthTolerance = 2e-4;

} // namespace

bool drawsPointAt(const Capture& capture, Point p, std::optional<PrimitiveKind> kind, double tolerance)
{
    for (const CapturedPrimitive& primitive : capture.primitives)
        if (!kind || primitive.kind == *kind)
            for (const CapturedVertex& v : primitive.vertices)
                if (distance(v, p) <= tolerance)
                    return true;
    return false;
}

bool drawsSegment(const Capture& capture, Point a, Point b, double tolerance)
{
    for (const CapturedPrimitive& line : capture.primitives) {
        if (line.kind != PrimitiveKind::line || line.vertices.size() != 2)
            continue;
        const CapturedVertex& u = line.vertices[0];
        const CapturedVertex& v = line.vertices[1];
        // Both ends must match within one primitive, so a segment from a to b drawn as two shorter
        // lines does not count.
        if ((distance(u, a) <= tolerance && distance(v, b) <= tolerance) ||
            (distance(u, b) <= tolerance && distance(v, a) <= tolerance))
            return true;
    }
    return false;
}

// Reduces the fills' vertices to distinct points, then compares both ways: the first pass rejects
// a drawn point that is not in corners, the second a corner that no fill reaches. Neither pass
// alone would notice both.
testing::AssertionResult hasFillCorners(const Capture& capture, const std::vector<Point>& corners)
{
    const double same = 1e-3;
    std::vector<Point> drawn;
    for (const CapturedPrimitive& fill : capture.primitives)
        if (fill.kind == PrimitiveKind::polygon)
            for (const CapturedVertex& v : fill.vertices) {
                bool known = false;
                for (const Point& p : drawn)
                    known = known || distance(v, p) <= same;
                if (!known)
                    drawn.push_back({v.x, v.y, v.z});
            }
    for (const Point& p : drawn) {
        bool expected = false;
        for (const Point& c : corners)
            expected = expected || std::hypot(p.x - c.x, p.y - c.y, p.z - c.z) <= same;
        if (!expected)
            return testing::AssertionFailure() << "a fill has a corner at " << describe(p);
    }
    for (const Point& c : corners)
        if (!drawsPointAt(capture, c, PrimitiveKind::polygon, same))
            return testing::AssertionFailure() << "no fill has a corner at " << describe(c);
    return testing::AssertionSuccess();
}

testing::AssertionResult paintsFillsWhiteAndLinesBlack(const Capture& capture)
{
    for (size_t i = 0; i < capture.primitives.size(); ++i) {
        const CapturedPrimitive& p = capture.primitives[i];
        if (p.kind != PrimitiveKind::polygon && p.kind != PrimitiveKind::line)
            return testing::AssertionFailure() << "primitive " << i << " is neither a fill nor a line";
        const float level = p.kind == PrimitiveKind::polygon ? 1.0f : 0.0f;
        for (const CapturedVertex& v : p.vertices)
            if (v.r != level || v.g != level || v.b != level)
                return testing::AssertionFailure() << "primitive " << i << " at " << describe(v) << " has colour ("
                                                   << v.r << ", " << v.g << ", " << v.b << ")";
    }
    return testing::AssertionSuccess();
}

// Nearness is measured to fill vertices, not edges, so a line ending midway along a fill's edge is
// listed unless a corner is within reach. An end shared by two lines is listed twice, and with no
// fills every line end is returned.
std::vector<CapturedVertex> outlineVerticesOffTheFills(const Capture& capture, double reach)
{
    std::vector<CapturedVertex> off;
    for (const CapturedPrimitive& line : capture.primitives) {
        if (line.kind != PrimitiveKind::line)
            continue;
        for (const CapturedVertex& end : line.vertices) {
            bool near = false;
            for (const CapturedPrimitive& fill : capture.primitives)
                if (fill.kind == PrimitiveKind::polygon)
                    for (const CapturedVertex& corner : fill.vertices)
                        near = near || distance(end, corner) <= reach;
            if (!near)
                off.push_back(end);
        }
    }
    return off;
}

// Counts per fill, so two triangles sharing an edge have 6 corners, 4 of them shared, and give 2.
// A corner that only touches the middle of another fill's edge still counts as loose.
int looseFillCorners(const Capture& capture)
{
    const double joined = 1e-3;
    int loose = 0;
    const std::vector<CapturedPrimitive>& all = capture.primitives;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind != PrimitiveKind::polygon)
            continue;
        for (const CapturedVertex& corner : all[i].vertices) {
            bool shared = false;
            // Skipping j == i keeps a fill from matching its own corner.
            for (size_t j = 0; j < all.size() && !shared; ++j)
                if (j != i && all[j].kind == PrimitiveKind::polygon)
                    for (const CapturedVertex& other : all[j].vertices)
                        shared = shared || distance(corner, other) <= joined;
            loose += shared ? 0 : 1;
        }
    }
    return loose;
}

// Primitives and vertices are paired by index, so both captures must draw the same pieces in the
// same order.
testing::AssertionResult keepsItsShape(const Capture& now, const Capture& then)
{
    if (now.primitives.size() != then.primitives.size())
        return testing::AssertionFailure() << now.primitives.size() << " primitives, then " << then.primitives.size();
    for (size_t i = 0; i < now.primitives.size(); ++i) {
        const std::vector<CapturedVertex>& a = now.primitives[i].vertices;
        const std::vector<CapturedVertex>& b = then.primitives[i].vertices;
        if (a.size() != b.size())
            return testing::AssertionFailure()
                   << "primitive " << i << " has " << a.size() << " vertices, then " << b.size();
        for (size_t k = 0; k < a.size(); ++k) {
            // Wraps round to the closing edge: with 4 vertices, k = 3 pairs with 0. A two-vertex
            // line has its one edge measured twice, which changes nothing.
            const size_t next = (k + 1) % a.size();
            const double edge = distance(a[k], a[next]);
            const double before = distance(b[k], b[next]);
            if (std::fabs(edge - before) > lengthTolerance)
                return testing::AssertionFailure() << "primitive " << i << ": edge from " << describe(a[k]) << " is "
                                                   << edge << " long, then " << before;
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult liesInPlane(const Capture& capture, Point normal, Point through, double bound)
{
    for (size_t i = 0; i < capture.primitives.size(); ++i)
        for (const CapturedVertex& v : capture.primitives[i].vertices) {
            // The dot product is a distance only for a unit normal: with normal (0, 0, 1) and
            // through (0, 0, 2), a vertex at z = 2.5 is 0.5 off. The sign tells the side.
            const double off =
                (v.x - through.x) * normal.x + (v.y - through.y) * normal.y + (v.z - through.z) * normal.z;
            if (std::fabs(off) > bound)
                return testing::AssertionFailure()
                       << "primitive " << i << " reaches " << describe(v) << ", " << off << " off the plane";
        }
    return testing::AssertionSuccess();
}

testing::AssertionResult keepsItsShapeThrough(const RigidSpan& span)
{
    // Later ticks are compared with the first of the span, not with their predecessor, so slow
    // drift adds up until it exceeds the tolerance.
    const Capture first = captureStep(span.step, span.from);
    for (int tick = span.from + 1; tick <= span.to; ++tick)
        if (testing::AssertionResult same = keepsItsShape(captureStep(span.step, tick), first); !same)
            return testing::AssertionFailure()
                   << "step " << span.step << " (" << span.what << "), tick " << tick << ": " << same.message();
    return testing::AssertionSuccess();
}

testing::AssertionResult liesInPlane(const PlaneCase& pose)
{
    testing::AssertionResult flat =
        liesInPlane(captureStep(pose.step, pose.tick), pose.normal, pose.through, pose.bound);
    if (!flat)
        return testing::AssertionFailure()
               << "step " << pose.step << " tick " << pose.tick << " (" << pose.what << "): " << flat.message();
    return flat;
}
