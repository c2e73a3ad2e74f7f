#include "export/fold_symbols.h"

#include "lesson/drawing_capture.h"
#include "lesson/step_table.h"
#include "platform/gl.h"
#include "render/scene.h"

#include <algorithm>
#include <cmath>

namespace {

// What the step drew at one tick: the corners of its fills, in drawing
// order, and how many each fill has (outlines are left out: they sit a
// little off the paper and follow it).
struct DrawnPaper {
    std::vector<int> sizes;
    std::vector<Point3> points;
};

bool captureTick(int step, DrawnPaper& drawn, std::string& error)
{
    const Capture capture = captureDrawing(foldSteps[step].draw);
    if (!capture.complete()) {
        error = "GL could not capture the drawing of step " + std::to_string(step);
        return false;
    }
    for (const CapturedPrimitive& primitive : capture.primitives) {
        if (primitive.kind != PrimitiveKind::polygon)
            continue;
        drawn.sizes.push_back(static_cast<int>(primitive.vertices.size()));
        for (const CapturedVertex& v : primitive.vertices)
            drawn.points.push_back({v.x, v.y, v.z});
    }
    return true;
}

Point3 minus(const Point3& a, const Point3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double length(const Point3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

double distanceOf(const Point3& a, const Point3& b)
{
    return length(minus(a, b));
}

// A hinge one fill turns about, with the corner it moves farthest.
struct Candidate {
    Point3 a, b;
    size_t corner;   // index into the captured corners
    double travel;   // the corner's largest distance from where it started
    double nearness; // eye z of the fill at the start: larger is nearer
    bool valley;
};

// Where a point lies as the eye sees it, for telling whether two hinges
// look like one line: the direction from the eye, not the depth.
struct Seen {
    double x, y;
};

Seen seenOf(const Matrix4& modelview, const Point3& p)
{
    const Point3 e = eyeOf(modelview, p);
    const double depth = std::max(1e-6, -e.z);
    return {e.x / depth, e.y / depth};
}

// One fold line of the phase: hinges that lie on one line as seen.
struct LineGroup {
    Seen from, to; // its ends as seen
    Point3 a, b;   // and in the paper frame
    std::vector<Candidate> candidates;
};

bool onOneLine(const LineGroup& group, const Seen& p, const Seen& q)
{
    const double dx = group.to.x - group.from.x;
    const double dy = group.to.y - group.from.y;
    const double len = std::hypot(dx, dy);
    if (len < 1e-9)
        return false;
    // Seen from 50 units, 0.006 is about 0.3 units of paper.
    const double tolerance = 0.006;
    auto off = [&](const Seen& s) { return std::fabs((s.x - group.from.x) * dy - (s.y - group.from.y) * dx) / len; };
    if (off(p) > tolerance || off(q) > tolerance)
        return false;
    auto along = [&](const Seen& s) { return ((s.x - group.from.x) * dx + (s.y - group.from.y) * dy) / len; };
    const double lo = std::min(along(p), along(q));
    const double hi = std::max(along(p), along(q));
    return hi >= -tolerance && lo <= len + tolerance;
}

// `bySense`: hinges on one line whose layers turn opposite ways are two
// folds (the front layer's and the back one's), not one.
void addToGroups(std::vector<LineGroup>& groups, const Candidate& c, const Matrix4& modelview, bool bySense)
{
    const Seen p = seenOf(modelview, c.a);
    const Seen q = seenOf(modelview, c.b);
    for (LineGroup& group : groups) {
        if (!onOneLine(group, p, q) || (bySense && group.candidates.front().valley != c.valley))
            continue;
        // The group's ends grow to hold the new hinge's.
        const double dx = group.to.x - group.from.x;
        const double dy = group.to.y - group.from.y;
        auto along = [&](const Seen& s) { return (s.x - group.from.x) * dx + (s.y - group.from.y) * dy; };
        const double len2 = dx * dx + dy * dy;
        for (const auto& [seen, point] : {std::pair<Seen, Point3>{p, c.a}, {q, c.b}}) {
            const double t = along(seen);
            if (t < 0) {
                group.from = seen;
                group.a = point;
            } else if (t > len2) {
                group.to = seen;
                group.b = point;
            }
        }
        group.candidates.push_back(c);
        return;
    }
    groups.push_back({p, q, c.a, c.b, {c}});
}

// The hinge's turn as the learner sees it: the one of the nearest layer,
// of the farthest-moving corner among equals.
const Candidate& leadOf(const LineGroup& group)
{
    const Candidate* lead = &group.candidates.front();
    for (const Candidate& c : group.candidates) {
        if (c.nearness > lead->nearness + 0.05 ||
            (std::fabs(c.nearness - lead->nearness) <= 0.05 && c.travel > lead->travel + 1e-6))
            lead = &c;
    }
    return *lead;
}

Point3 centreOf(const std::vector<Point3>& points)
{
    Point3 c = {0, 0, 0};
    for (const Point3& p : points) {
        c.x += p.x / points.size();
        c.y += p.y / points.size();
        c.z += p.z / points.size();
    }
    return c;
}

// A move of the whole model in its plane has no hinge. Its turn is shown
// by the path of the corner that turns farthest about the paper's centre,
// with the centre's own drift taken out: the arrow says which way and how
// far to turn the paper, where it lies.
CornerPath turnPath(const std::vector<DrawnPaper>& ticks)
{
    const std::vector<Point3>& start = ticks.front().points;
    const Point3 centre = centreOf(start);
    std::vector<std::vector<Point3>> turned;
    for (const DrawnPaper& drawn : ticks) {
        const Point3 c = centreOf(drawn.points);
        std::vector<Point3> points;
        for (const Point3& p : drawn.points)
            points.push_back({p.x - c.x + centre.x, p.y - c.y + centre.y, p.z - c.z + centre.z});
        turned.push_back(std::move(points));
    }
    double most = 0.0;
    for (size_t i = 0; i < start.size(); ++i)
        most = std::max(most, distanceOf(turned.back()[i], start[i]));
    // Of the corners that turn (nearly) farthest, the one that ends highest:
    // its arrow runs over the paper's top, clear of the caption below.
    size_t corner = 0;
    for (size_t i = 0; i < start.size(); ++i) {
        if (distanceOf(turned.back()[i], start[i]) >= 0.9 * most &&
            (distanceOf(turned.back()[corner], start[corner]) < 0.9 * most ||
             turned.back()[i].y > turned.back()[corner].y))
            corner = i;
    }
    CornerPath path;
    for (const std::vector<Point3>& points : turned) {
        path.points.push_back(points[corner]);
        path.towardViewer.push_back(0.0);
    }
    path.valley = false;
    path.hingeDirection = {0, 0, 0};
    path.hingeA = path.hingeB = {0, 0, 0};
    return path;
}

// The phase's motion: what the step drew at each tick kept (the first the
// phase's start), how far each corner gets from where it started, and
// the view it is seen in.
struct Motion {
    std::vector<DrawnPaper> ticks;
    std::vector<double> travel; // by corner
    double most = 0.0;          // the largest travel
    size_t farthest = 0;        // the corner that travels it
    Matrix4 modelview;

    const std::vector<Point3>& start() const { return ticks.front().points; }
};

// The phase played tick by tick, as the program plays it: each tick's
// drawing captured, a tick that draws other pieces than the first left
// out (it cannot be compared corner for corner).
bool playPhase(const FoldPhase& phase, std::vector<DrawnPaper>& ticks, std::string& error)
{
    const FoldStep& step = foldSteps[phase.step];
    step.start();
    for (int32_t t = 0; t < phase.firstTick; ++t)
        step.advance();
    ticks.assign(1, DrawnPaper());
    if (!captureTick(phase.step, ticks.front(), error))
        return false;
    for (int32_t t = phase.firstTick; t < phase.lastTick; ++t) {
        step.advance();
        DrawnPaper drawn;
        if (!captureTick(phase.step, drawn, error))
            return false;
        if (drawn.sizes == ticks.front().sizes)
            ticks.push_back(std::move(drawn));
    }
    return true;
}

// How far each corner gets from where it started, and the farthest.
void measureTravel(Motion& motion)
{
    const std::vector<Point3>& start = motion.start();
    const size_t corners = start.size();
    motion.travel.assign(corners, 0.0);
    for (const DrawnPaper& drawn : motion.ticks) {
        for (size_t i = 0; i < corners; ++i)
            motion.travel[i] = std::max(motion.travel[i], distanceOf(drawn.points[i], start[i]));
    }
    for (size_t i = 0; i < corners; ++i) {
        if (motion.travel[i] > motion.most) {
            motion.most = motion.travel[i];
            motion.farthest = i;
        }
    }
}

// How far `corner` stands out towards the viewer at `tick`, against its start.
double standOut(const Motion& motion, size_t corner, size_t tick)
{
    return eyeOf(motion.modelview, motion.ticks[tick].points[corner]).z -
           eyeOf(motion.modelview, motion.start()[corner]).z;
}

// The sense of a corner's turn: the farthest it stands out, towards the
// viewer (valley) or away; a turn within the plane seen is no valley.
bool valleyOf(const Motion& motion, size_t corner)
{
    double extreme = 0.0;
    for (size_t t = 0; t < motion.ticks.size(); ++t) {
        const double d = standOut(motion, corner, t);
        if (std::fabs(d) > std::fabs(extreme))
            extreme = d;
    }
    return extreme > 0.1 * motion.travel[corner];
}

// The hinges of the fills, grouped into fold lines. A fill's hinge joins
// its two corners farthest apart of those that keep their place; a corner
// that drifts a little while others sweep far (the neck's corner as the
// head comes down) is still on it. The fill's farthest-moving corner is
// the one it turns. `bySense`: see addToGroups.
std::vector<LineGroup> hingeGroups(const Motion& motion, bool bySense)
{
    const std::vector<Point3>& start = motion.start();
    const size_t corners = start.size();
    const double stays = 0.15 * motion.most;
    const double moves = 0.25 * motion.most;
    std::vector<LineGroup> groups;
    size_t first = 0;
    for (int size : motion.ticks.front().sizes) {
        std::vector<size_t> fixed;
        size_t corner = corners;
        for (size_t i = first; i < first + static_cast<size_t>(size); ++i) {
            if (motion.travel[i] <= stays)
                fixed.push_back(i);
            else if (motion.travel[i] > moves && (corner == corners || motion.travel[i] > motion.travel[corner]))
                corner = i;
        }
        double apart = 0.0;
        size_t ha = 0, hb = 0;
        for (size_t i : fixed) {
            for (size_t j : fixed) {
                if (distanceOf(start[i], start[j]) > apart) {
                    apart = distanceOf(start[i], start[j]);
                    ha = i;
                    hb = j;
                }
            }
        }
        if (corner != corners && apart > 0.5) {
            double nearness = 0.0;
            for (size_t i = first; i < first + static_cast<size_t>(size); ++i)
                nearness += eyeOf(motion.modelview, start[i]).z / size;
            addToGroups(groups,
                        {start[ha], start[hb], corner, motion.travel[corner], nearness, valleyOf(motion, corner)},
                        motion.modelview, bySense);
        }
        first += static_cast<size_t>(size);
    }
    return groups;
}

// A corner's path, cut where it is farthest out for an out-and-back arrow
// (`outOnly`), along the hinge it turns about if any.
CornerPath cornerPath(const Motion& motion, size_t corner, bool outOnly, const Candidate* hinge)
{
    const std::vector<Point3>& start = motion.start();
    CornerPath path;
    size_t end = motion.ticks.size();
    if (outOnly) {
        size_t far = 0;
        for (size_t t = 0; t < motion.ticks.size(); ++t) {
            if (distanceOf(motion.ticks[t].points[corner], start[corner]) >
                distanceOf(motion.ticks[far].points[corner], start[corner]))
                far = t;
        }
        end = far + 1;
    }
    for (size_t t = 0; t < end; ++t) {
        path.points.push_back(motion.ticks[t].points[corner]);
        path.towardViewer.push_back(standOut(motion, corner, t));
    }
    path.valley = valleyOf(motion, corner);
    path.hingeDirection = {0, 0, 0};
    path.hingeA = path.hingeB = {0, 0, 0};
    if (hinge != nullptr) {
        const Point3 d = minus(hinge->b, hinge->a);
        const double len = length(d);
        path.hingeDirection = {d.x / len, d.y / len, d.z / len};
        path.hingeA = hinge->a;
        path.hingeB = hinge->b;
    }
    return path;
}

// The hinge `corner` turns about, if any (the last found).
const Candidate* hingeOf(const std::vector<LineGroup>& groups, size_t corner)
{
    const Candidate* hinge = nullptr;
    for (const LineGroup& group : groups) {
        for (const Candidate& c : group.candidates) {
            if (c.corner == corner)
                hinge = &c;
        }
    }
    return hinge;
}

// Each fold line's symbols as the phase's kind has them: the line, the
// crease it leaves, the arrows of the corners it turns.
void addLineSymbols(const Motion& motion, DiagramKind kind, const std::vector<LineGroup>& groups, PhaseSymbols& symbols)
{
    const bool lines = kind == DiagramKind::fold || kind == DiagramKind::foldAndUnfold || kind == DiagramKind::petal ||
                       kind == DiagramKind::reverse || kind == DiagramKind::squash;
    for (const LineGroup& group : groups) {
        const Candidate& lead = leadOf(group);
        // A squash opens the standing flap about the hinge it stands on, a
        // valley fold of the flap's own paper: the flap's halves spread to
        // either side of the viewer's line, so their turn gives no sense.
        const FoldLine line = {group.a, group.b, kind == DiagramKind::squash || lead.valley};
        if (lines)
            symbols.lines.push_back(line);
        if (kind == DiagramKind::foldAndUnfold || kind == DiagramKind::unfold)
            symbols.creases.push_back(line);
        switch (kind) {
        case DiagramKind::fold:
        case DiagramKind::reverse:
        case DiagramKind::unfold: symbols.arrows.push_back(cornerPath(motion, lead.corner, false, &lead)); break;
        case DiagramKind::foldAndUnfold: symbols.arrows.push_back(cornerPath(motion, lead.corner, true, &lead)); break;
        case DiagramKind::openLayers: {
            // Each layer opens its own way: the corners that come nearest
            // and go farthest.
            const Candidate* towards = nullptr;
            const Candidate* away = nullptr;
            for (const Candidate& c : group.candidates) {
                if (c.valley && (towards == nullptr || c.travel > towards->travel))
                    towards = &c;
                if (!c.valley && (away == nullptr || c.travel > away->travel))
                    away = &c;
            }
            for (const Candidate* c : {towards, away}) {
                if (c != nullptr)
                    symbols.arrows.push_back(cornerPath(motion, c->corner, false, c));
            }
            break;
        }
        default: break;
        }
    }
}

} // namespace

Point3 eyeOf(const Matrix4& modelview, const Point3& p)
{
    const double* m = modelview.m;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void projectOnPicture(const double modelview[16], const double projection[16], const int viewport[4], int height,
                      const Point3& p, double& x, double& y)
{
    double wx = 0, wy = 0, wz = 0;
    gluProject(p.x, p.y, p.z, modelview, projection, viewport, &wx, &wy, &wz);
    x = wx;
    y = height - wy;
}

Matrix4 lessonModelview(const PanelView& turn)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    placeCamera();
    // Turned as drawModel turns the model for the view keys.
    glRotatef(static_cast<float>(turn.yaw), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(turn.pitch), 1.0f, 0.0f, 0.0f);
    Matrix4 view;
    glGetDoublev(GL_MODELVIEW_MATRIX, view.m);
    glPopMatrix();
    return view;
}

bool deriveSymbols(const FoldPhase& phase, const Matrix4& modelview, PhaseSymbols& symbols, std::string& error)
{
    symbols = PhaseSymbols();
    if (phase.kind == DiagramKind::turnOver)
        return true;
    Motion motion;
    motion.modelview = modelview;
    if (!playPhase(phase, motion.ticks, error))
        return false;
    measureTravel(motion);
    if (motion.most <= 0.0)
        return true;
    const std::vector<LineGroup> groups = hingeGroups(motion, phase.kind == DiagramKind::fold);
    addLineSymbols(motion, phase.kind, groups, symbols);
    if (phase.kind == DiagramKind::squash || phase.kind == DiagramKind::pressFlat || phase.kind == DiagramKind::petal)
        symbols.arrows.push_back(cornerPath(motion, motion.farthest, false, hingeOf(groups, motion.farthest)));
    if (phase.kind == DiagramKind::reposition)
        symbols.arrows.push_back(turnPath(motion.ticks));
    return true;
}
