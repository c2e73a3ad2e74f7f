// The diagram's symbols against the folds' own geometry: the fold lines
// found from the motion lie on a crease of the paper in the end pose, the
// arrows run from where the moving corner starts to where it ends, and a
// layer that turns towards the viewer is a valley fold.
#include "export/fold_symbols.h"
#include "export/frame_render.h"
#include "export/sheet.h"
#include "export/sheet_layout.h"
#include "export/sheet_symbols.h"
#include "lesson/controller.h"
#include "lesson/drawing_capture.h"
#include "lesson/phase_table.h"
#include "lesson/step_table.h"
#include "render/scene.h"
#include "tests/support/gl_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace {

std::string describe(const Point3& p)
{
    char text[80];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", p.x, p.y, p.z);
    return text;
}

std::string labelOf(const FoldPhase& phase)
{
    return std::to_string(phase.step) + (phase.letter != 0 ? std::string(1, phase.letter) : std::string());
}

const FoldPhase& phaseNamed(const std::string& label)
{
    for (const FoldPhase& phase : foldPhases) {
        if (labelOf(phase) == label)
            return phase;
    }
    ADD_FAILURE() << "no phase " << label;
    return foldPhases[0];
}

TEST(FoldPhases, FollowOneAnotherThroughEveryStep)
{
    int phase = 0;
    for (int step = 1; step <= foldStepCount; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_LT(phase, foldPhaseCount);
        EXPECT_EQ(foldPhases[phase].firstTick, 0);
        int32_t reached = 0;
        int count = 0;
        for (; phase < foldPhaseCount && foldPhases[phase].step == step; ++phase, ++count) {
            EXPECT_EQ(foldPhases[phase].firstTick, reached);
            EXPECT_GT(foldPhases[phase].lastTick, foldPhases[phase].firstTick);
            reached = foldPhases[phase].lastTick;
            EXPECT_EQ(foldPhases[phase].letter,
                      count == 0 && (phase + 1 == foldPhaseCount || foldPhases[phase + 1].step != step) ? 0
                                                                                                        : 'a' + count);
            EXPECT_EQ(&phaseAt(step, reached), &foldPhases[phase]);
        }
        EXPECT_EQ(reached, foldSteps[step].ticks);
    }
    EXPECT_EQ(phase, foldPhaseCount);
}

class DiagramTest : public testing::Test {
protected:
    static void SetUpTestSuite() { context = new OffscreenGL(); }
    static void TearDownTestSuite()
    {
        delete context;
        context = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(context->ok()) << "no off-screen GL context"; }

    static OffscreenGL* context;
};

OffscreenGL* DiagramTest::context = nullptr;

// The fills' corners of `step` after `tick` ticks, in the paper frame.
std::vector<std::vector<Point3>> fillsAt(int step, int32_t tick)
{
    foldSteps[step].start();
    for (int32_t t = 0; t < tick; ++t)
        foldSteps[step].advance();
    std::vector<std::vector<Point3>> fills;
    for (const CapturedPrimitive& p : captureDrawing(foldSteps[step].draw).primitives) {
        if (p.kind != PrimitiveKind::polygon)
            continue;
        fills.emplace_back();
        for (const CapturedVertex& v : p.vertices)
            fills.back().push_back({v.x, v.y, v.z});
    }
    return fills;
}

double distanceOf(const Point3& a, const Point3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// How far `p` lies from the line through a and b, and where along it
// (0 at a, 1 at b).
double offLine(const Point3& p, const Point3& a, const Point3& b, double& along)
{
    const Point3 d = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double len2 = d.x * d.x + d.y * d.y + d.z * d.z;
    along = ((p.x - a.x) * d.x + (p.y - a.y) * d.y + (p.z - a.z) * d.z) / len2;
    const Point3 foot = {a.x + along * d.x, a.y + along * d.y, a.z + along * d.z};
    return distanceOf(p, foot);
}

bool isCorner(const std::vector<std::vector<Point3>>& fills, const Point3& p, double tolerance)
{
    for (const auto& fill : fills) {
        for (const Point3& c : fill) {
            if (distanceOf(c, p) < tolerance)
                return true;
        }
    }
    return false;
}

// The end pose is taken at the phase's last tick, which the next phase
// shares (it has made its first move by then), and some flaps end a degree
// past flat: landmarks match to a tenth of a unit of the 20-unit sheet.
const double landmark = 0.1;

// Every point of the fold line lies on an edge of a fill of the end pose:
// the line is a crease of the paper there.
bool onAnEdge(const std::vector<std::vector<Point3>>& fills, const FoldLine& line)
{
    for (int k = 0; k <= 8; ++k) {
        const double t = k / 8.0;
        const Point3 p = {line.a.x + t * (line.b.x - line.a.x), line.a.y + t * (line.b.y - line.a.y),
                          line.a.z + t * (line.b.z - line.a.z)};
        bool held = false;
        for (const auto& fill : fills) {
            for (size_t i = 0; i < fill.size() && !held; ++i) {
                const Point3& a = fill[i];
                const Point3& b = fill[(i + 1) % fill.size()];
                double along = 0;
                held = distanceOf(a, b) > 1e-3 && offLine(p, a, b, along) < landmark && along > -0.01 && along < 1.01;
            }
        }
        if (!held)
            return false;
    }
    return true;
}

TEST_F(DiagramTest, FoldLinesLieOnACreaseOfTheEndPoseAndArrowsFollowTheMovingCorner)
{
    const Matrix4 view = lessonModelview();
    for (const FoldPhase& phase : foldPhases) {
        SCOPED_TRACE("phase " + labelOf(phase));
        PhaseSymbols symbols;
        std::string error;
        ASSERT_TRUE(deriveSymbols(phase, view, symbols, error)) << error;
        const auto start = fillsAt(phase.step, phase.firstTick);
        const auto end = fillsAt(phase.step, phase.lastTick);
        for (const FoldLine& line : symbols.lines) {
            SCOPED_TRACE("line " + describe(line.a) + " to " + describe(line.b));
            EXPECT_TRUE(isCorner(end, line.a, landmark) && isCorner(end, line.b, landmark))
                << "ends at corners of the paper";
            EXPECT_GT(distanceOf(line.a, line.b), 0.5);
            EXPECT_TRUE(onAnEdge(end, line)) << "on a crease of the end pose";
        }
        for (const CornerPath& arrow : symbols.arrows) {
            ASSERT_GE(arrow.points.size(), 2u);
            EXPECT_TRUE(isCorner(start, arrow.points.front(), 1e-3)) << "starts at a corner of the start pose";
            // A fold and unfold's arrow turns back where the corner does; a
            // turn in the plane's arrow leaves out the paper's drift.
            if (phase.kind != DiagramKind::foldAndUnfold && phase.kind != DiagramKind::reposition) {
                EXPECT_TRUE(isCorner(end, arrow.points.back(), landmark)) << "ends at a corner of the end pose";
            }
            EXPECT_GT(distanceOf(arrow.points.front(), arrow.points.back()), 1.0) << "the corner moves";
        }
        const bool symbolless = phase.kind == DiagramKind::turnOver;
        EXPECT_EQ(symbolless, symbols.lines.empty() && symbols.arrows.empty());
    }
}

struct MotionCase {
    const char* phase;
    int lines;                  // fold lines found
    std::optional<bool> valley; // the sense of every line and arrow, where one
    const char* why;
    std::optional<Point3> from; // a corner the arrows start at, and where it ends
    std::optional<Point3> to;
};

const MotionCase motionCases[] = {
    {"1", 1, true, "the top right corner comes over towards the viewer", Point3{10.041, 10.041, 0},
     Point3{-10.041, -10.041, 0}},
    {"2", 1, true, "the top left corner comes down towards the viewer", Point3{-10.041, 10.041, 0},
     Point3{10.041, -10.041, 0}},
    {"3b", 1, true, "the flap stands up towards the viewer", std::nullopt, std::nullopt},
    {"3c", 1, std::nullopt, "a squash: the flap's valley fold and its press-flat arrow", std::nullopt, std::nullopt},
    {"5a", 2, true, "both side flaps fold towards the viewer", Point3{7.1, -2.1, 0}, std::nullopt},
    {"5b", 1, true, "the top comes down towards the viewer and goes back", std::nullopt, std::nullopt},
    {"5c", 0, std::nullopt, "an unfold: arrows only", std::nullopt, std::nullopt},
    {"6", 3, true, "the sides and the point come towards the viewer", std::nullopt, std::nullopt},
    {"7b", 3, true, "on the turned model the back layer comes towards the viewer", std::nullopt, std::nullopt},
    {"9b", 2, std::nullopt, "the front wing comes down towards the viewer, the back one away", std::nullopt,
     std::nullopt},
};

TEST_F(DiagramTest, ALayerTurningTowardsTheViewerIsAValleyFold)
{
    const Matrix4 view = lessonModelview();
    for (const MotionCase& c : motionCases) {
        SCOPED_TRACE(std::string("phase ") + c.phase + ": " + c.why);
        PhaseSymbols symbols;
        std::string error;
        ASSERT_TRUE(deriveSymbols(phaseNamed(c.phase), view, symbols, error)) << error;
        EXPECT_EQ(static_cast<int>(symbols.lines.size()), c.lines);
        EXPECT_FALSE(symbols.arrows.empty());
        if (c.valley) {
            for (const FoldLine& line : symbols.lines)
                EXPECT_EQ(line.valley, *c.valley);
            for (const CornerPath& arrow : symbols.arrows)
                EXPECT_EQ(arrow.valley, *c.valley);
        }
        if (c.from) {
            bool found = false;
            for (const CornerPath& arrow : symbols.arrows) {
                if (distanceOf(arrow.points.front(), *c.from) < 0.01) {
                    found = true;
                    if (c.to) {
                        EXPECT_LT(distanceOf(arrow.points.back(), *c.to), 0.3) << "a degree past flat";
                    }
                }
            }
            EXPECT_TRUE(found) << "an arrow from the corner that moves";
        }
    }
}

// A squash opens the standing flap about the hinge it stands on: the
// flap's valley fold lies on that hinge (its ends keep their place through
// the phase) and on a crease of the square the flap becomes. Closing the
// layers of step 8 again opens no flap: the press-flat arrow alone.
TEST_F(DiagramTest, ASquashGetsTheFlapsValleyFoldAndPressingFlatItsArrowAlone)
{
    for (const char* label : {"3c", "4c"}) {
        const FoldPhase& phase = phaseNamed(label);
        SCOPED_TRACE(label);
        EXPECT_EQ(phase.kind, DiagramKind::squash);
        PhaseSymbols symbols;
        std::string error;
        ASSERT_TRUE(deriveSymbols(phase, lessonModelview(phase.view), symbols, error)) << error;
        ASSERT_EQ(symbols.lines.size(), 1u);
        const FoldLine& line = symbols.lines.front();
        EXPECT_TRUE(line.valley);
        const auto start = fillsAt(phase.step, phase.firstTick);
        const auto end = fillsAt(phase.step, phase.lastTick);
        EXPECT_TRUE(isCorner(start, line.a, 1e-3) && isCorner(start, line.b, 1e-3)) << "on the hinge at the start";
        EXPECT_TRUE(isCorner(end, line.a, landmark) && isCorner(end, line.b, landmark)) << "and at the end";
        EXPECT_TRUE(onAnEdge(end, line)) << "a crease of the pressed square";
        EXPECT_EQ(symbols.arrows.size(), 1u) << "the point pressed flat";
    }
    const FoldPhase& closing = phaseNamed("8c");
    EXPECT_EQ(closing.kind, DiagramKind::pressFlat);
    PhaseSymbols symbols;
    std::string error;
    ASSERT_TRUE(deriveSymbols(closing, lessonModelview(closing.view), symbols, error)) << error;
    EXPECT_TRUE(symbols.lines.empty());
    EXPECT_EQ(symbols.arrows.size(), 1u);
}

// The wings of step 9 fold about one hinge, the front one towards the
// viewer and the back one away: a valley fold and a mountain fold on the
// same line, each with the arrow of its own wing's corner.
TEST_F(DiagramTest, FrontAndBackLayersOnOneHingeGetAFoldAndAnArrowEach)
{
    const FoldPhase& phase = phaseNamed("9b");
    PhaseSymbols symbols;
    std::string error;
    ASSERT_TRUE(deriveSymbols(phase, lessonModelview(phase.view), symbols, error)) << error;
    ASSERT_EQ(symbols.lines.size(), 2u);
    EXPECT_NE(symbols.lines[0].valley, symbols.lines[1].valley);
    for (const Point3& p : {symbols.lines[1].a, symbols.lines[1].b}) {
        double along = 0;
        EXPECT_LT(offLine(p, symbols.lines[0].a, symbols.lines[0].b, along), landmark) << "on one hinge";
    }
    ASSERT_EQ(symbols.arrows.size(), 2u);
    for (const CornerPath& arrow : symbols.arrows) {
        double out = 0;
        for (double d : arrow.towardViewer)
            out = std::fabs(d) > std::fabs(out) ? d : out;
        EXPECT_EQ(arrow.valley, out > 0) << "the valley's corner comes towards the viewer, the mountain's goes away";
    }
    EXPECT_NE(symbols.arrows[0].valley, symbols.arrows[1].valley);
}

// A fold and unfold leaves its hinge as a crease: the top triangle's, on
// the line between the ends of the base's horizontal edge.
TEST_F(DiagramTest, FoldAndUnfoldLeavesItsHingeAsACrease)
{
    PhaseSymbols symbols;
    std::string error;
    ASSERT_TRUE(deriveSymbols(phaseNamed("5b"), lessonModelview(), symbols, error)) << error;
    ASSERT_EQ(symbols.creases.size(), 1u);
    const FoldLine& crease = symbols.creases.front();
    EXPECT_NEAR(std::fabs(crease.a.x - crease.b.x), 8.0, 1e-3);
    EXPECT_NEAR(crease.a.y, 1.0, 1e-3);
    EXPECT_NEAR(crease.b.y, 1.0, 1e-3);
    // The arrow goes out to where the top triangle lies folded down and no further.
    const CornerPath& arrow = symbols.arrows.front();
    EXPECT_LT(distanceOf(arrow.points.back(), {0.0, -3.0, 0.0}), 0.2);
}

// Step 3a turns the triangle in its plane: its arrow turns a corner an
// eighth of a turn against the clock about the paper's centre, as the
// caption says, with the paper's drift left out.
TEST_F(DiagramTest, ATurnInThePlaneGetsTheArrowOfItsTurn)
{
    const FoldPhase& phase = phaseNamed("3a");
    PhaseSymbols symbols;
    std::string error;
    ASSERT_TRUE(deriveSymbols(phase, lessonModelview(), symbols, error)) << error;
    EXPECT_TRUE(symbols.lines.empty());
    ASSERT_EQ(symbols.arrows.size(), 1u);
    auto centreOf = [](const std::vector<std::vector<Point3>>& fills) {
        Point3 c = {0, 0, 0};
        double n = 0;
        for (const auto& fill : fills) {
            for (const Point3& p : fill) {
                c.x += p.x;
                c.y += p.y;
                c.z += p.z;
                ++n;
            }
        }
        return Point3{c.x / n, c.y / n, c.z / n};
    };
    const Point3 from = centreOf(fillsAt(phase.step, phase.firstTick));
    const CornerPath& arrow = symbols.arrows.front();
    const Point3 a = arrow.points.front();
    const Point3 b = arrow.points.back();
    const double turned = std::atan2(b.y - from.y, b.x - from.x) - std::atan2(a.y - from.y, a.x - from.x);
    EXPECT_NEAR(std::remainder(turned, 2 * M_PI) * 180 / M_PI, 45.0, 1.0) << "against the clock";
    EXPECT_NEAR(distanceOf(b, from), distanceOf(a, from), landmark) << "a turn about the centre, no drift";
}

// How much of its own area the layer that moves in `phase` shows when seen
// through `view` at the phase's first tick: near 0 for a flap seen edge-on.
double seenShareOfMovingLayer(const FoldPhase& phase, const Matrix4& view)
{
    const auto start = fillsAt(phase.step, phase.firstTick);
    const auto end = fillsAt(phase.step, phase.lastTick);
    double seen = 0, own = 0;
    for (size_t i = 0; i < start.size() && i < end.size(); ++i) {
        if (start[i].size() != 3 || end[i].size() != 3)
            continue;
        bool moves = false;
        for (size_t k = 0; k < 3; ++k)
            moves = moves || distanceOf(start[i][k], end[i][k]) > 0.5;
        if (!moves)
            continue;
        const Point3& p = start[i][0];
        const Point3& q = start[i][1];
        const Point3& r = start[i][2];
        const Point3 u = {q.x - p.x, q.y - p.y, q.z - p.z};
        const Point3 v = {r.x - p.x, r.y - p.y, r.z - p.z};
        own += std::sqrt(std::pow(u.y * v.z - u.z * v.y, 2) + std::pow(u.z * v.x - u.x * v.z, 2) +
                         std::pow(u.x * v.y - u.y * v.x, 2)) /
               2;
        const Point3 ep = eyeOf(view, p), eq = eyeOf(view, q), er = eyeOf(view, r);
        seen += std::fabs((eq.x - ep.x) * (er.y - ep.y) - (eq.y - ep.y) * (er.x - ep.x)) / 2;
    }
    return own > 0 ? seen / own : 1.0;
}

// Every panel sees the layer that moves as a surface: seen as the phase
// table turns the panel, it shows at least a third of its area. The
// squashes start from a flap that stands straight at the viewer, which
// the front view shows as a line only: the table turns those panels.
TEST_F(DiagramTest, EveryPanelSeesItsMovingLayerAsASurface)
{
    for (const FoldPhase& phase : foldPhases) {
        SCOPED_TRACE("phase " + labelOf(phase));
        EXPECT_GT(seenShareOfMovingLayer(phase, lessonModelview(phase.view)), 1.0 / 3);
    }
    for (const char* squash : {"3c", "4c"}) {
        SCOPED_TRACE(squash);
        EXPECT_LT(seenShareOfMovingLayer(phaseNamed(squash), lessonModelview()), 1.0 / 3) << "from the front";
        EXPECT_NE(phaseNamed(squash).view.yaw, 0);
    }
}

// A short arrow is stretched about its start until its ends lie the least
// length apart, keeping its shape; a long one is left alone.
TEST(ShortArrows, AreStretchedAboutTheirStartToTheLeastLength)
{
    struct ArrowCase {
        const char* what;
        std::vector<double> x, y;
        double ends; // apart afterwards
    };
    const ArrowCase cases[] = {
        {"a short straight arrow", {10, 13}, {20, 24}, leastArrowLength},
        {"a short curved arrow", {0, 2, 3}, {0, 2, 0}, leastArrowLength},
        {"a long arrow", {0, 30, 40}, {0, 10, 0}, 40},
        {"an arrow of one point", {5}, {5}, 0},
    };
    for (const ArrowCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> x = c.x, y = c.y;
        lengthenShortArrow(x.data(), y.data(), static_cast<int>(x.size()), leastArrowLength);
        EXPECT_EQ(x.front(), c.x.front());
        EXPECT_EQ(y.front(), c.y.front());
        EXPECT_NEAR(std::hypot(x.back() - x.front(), y.back() - y.front()), c.ends, 1e-9);
        // The same shape: every point where the stretch takes it.
        const double by =
            c.x.size() < 2 ? 1.0 : c.ends / std::hypot(c.x.back() - c.x.front(), c.y.back() - c.y.front());
        for (size_t k = 0; k < x.size(); ++k) {
            EXPECT_NEAR(x[k] - x.front(), (c.x[k] - c.x.front()) * by, 1e-9);
            EXPECT_NEAR(y[k] - y.front(), (c.y[k] - c.y.front()) * by, 1e-9);
        }
    }
}

// A panel's picture is drawn as drawModel turns the model for the view
// keys; the view its symbols are found in turns the paper the same way, so
// that each fold's sense is the one its panel shows.
TEST_F(DiagramTest, APanelsSymbolsSeeThePaperAsItsPictureDoes)
{
    for (const FoldPhase& phase : foldPhases) {
        if (phase.view.yaw == 0 && phase.view.pitch == 0)
            continue;
        SCOPED_TRACE("phase " + labelOf(phase));
        foldSteps[phase.step].start();
        for (int32_t t = 0; t < phase.firstTick; ++t)
            foldSteps[phase.step].advance();
        const Capture paper = captureDrawing(foldSteps[phase.step].draw);
        const int32_t step = stepIndex;
        stepIndex = phase.step;
        viewYaw = phase.view.yaw;
        viewPitch = phase.view.pitch;
        const Capture turned = captureDrawing(drawModel);
        stepIndex = step;
        viewYaw = 0;
        viewPitch = 0;
        ASSERT_EQ(paper.vertexCount(), turned.vertexCount());
        const Matrix4 panel = lessonModelview(phase.view);
        const Matrix4 front = lessonModelview();
        double off = 0;
        for (size_t i = 0; i < paper.primitives.size(); ++i) {
            for (size_t k = 0; k < paper.primitives[i].vertices.size(); ++k) {
                const CapturedVertex& p = paper.primitives[i].vertices[k];
                const CapturedVertex& q = turned.primitives[i].vertices[k];
                off = std::max(off, distanceOf(eyeOf(panel, {p.x, p.y, p.z}), eyeOf(front, {q.x, q.y, q.z})));
            }
        }
        EXPECT_LT(off, 1e-3);
    }
}

struct SheetCase {
    const char* name;
    PaperSize paper;
};

PaperSize largeOf(PaperSize paper)
{
    paper.large = true;
    return paper;
}

// Every panel as the sheet renders it, at A4, Letter and --large: each of
// its symbols is one the key shows, no two of its fold lines lie on top of
// each other, and every point of its fold lines and arrows lies inside its
// picture with a margin (half the margin the
// sheet keeps: the scale is found from a first rendering and placed to
// the pixel).
TEST(SheetPanels, HaveOnlyTheKeysSymbolsAndKeepThemInsideTheirPicture)
{
    std::string error;
    ASSERT_TRUE(openFrameRenderer(true, error)) << error;
    const SheetCase cases[] = {{"A4", paperA4}, {"Letter", paperLetter}, {"A4 --large", largeOf(paperA4)}};
    const int dpi = 100;
    const double margin = toPixels(pictureMargin, dpi) / 2.0;
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SheetPicture> pictures = sheetPictures(c.paper, dpi);
        for (size_t i = 0; i < pictures.size(); ++i) {
            const SheetPicture& p = pictures[i];
            SCOPED_TRACE("panel " + p.label);
            std::vector<uint8_t> pixels(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
            PanelSymbols symbols;
            ASSERT_TRUE(renderSheetPanel(pictures, static_cast<int>(i), PaperColour{true, 208, 208, 208}, dpi,
                                         pixels.data(), symbols, error))
                << error;
            EXPECT_TRUE(keyShows(-1, -1, symbols.turnOver, seenTurned(p.view))) << "the turn-over and view signs";
            auto inside = [&](double x, double y) {
                return x >= margin && x <= p.width - margin && y >= margin && y <= p.height - margin;
            };
            for (int k = 0; k < symbols.lines; ++k) {
                const SymbolLine& l = symbols.line[k];
                EXPECT_TRUE(keyShows(l.style, -1, false)) << "line " << k << " of style " << l.style;
                EXPECT_TRUE(inside(l.x0, l.y0) && inside(l.x1, l.y1))
                    << "line " << k << " from (" << l.x0 << ", " << l.y0 << ") to (" << l.x1 << ", " << l.y1 << ") in "
                    << p.width << " x " << p.height;
            }
            // No two fold lines closer than 1 mm over more than 3 mm of
            // their length: the dashes of each can be read.
            const double mm = dpi / 25.4;
            for (int k = 0; k < symbols.lines; ++k) {
                for (int j = 0; j < symbols.lines; ++j) {
                    const SymbolLine &a = symbols.line[k], &b = symbols.line[j];
                    if (j == k || a.style == creaseLine || b.style == creaseLine)
                        continue;
                    const double length = std::hypot(a.x1 - a.x0, a.y1 - a.y0);
                    const int samples = std::max(2, static_cast<int>(length * 4));
                    int close = 0;
                    for (int n = 0; n < samples; ++n) {
                        const double t = n / double(samples - 1);
                        const Point3 q = {a.x0 + t * (a.x1 - a.x0), a.y0 + t * (a.y1 - a.y0), 0};
                        double along = 0;
                        const double off = offLine(q, {b.x0, b.y0, 0}, {b.x1, b.y1, 0}, along);
                        const double beyond =
                            std::max(0.0, std::max(-along, along - 1)) * std::hypot(b.x1 - b.x0, b.y1 - b.y0);
                        close += std::hypot(off, beyond) < mm;
                    }
                    EXPECT_LE(close * length / samples, 3 * mm) << "lines " << k << " and " << j;
                }
            }
            for (int k = 0; k < symbols.arrows; ++k) {
                const SymbolArrow& a = symbols.arrow[k];
                EXPECT_TRUE(keyShows(-1, a.style, false)) << "arrow " << k << " of style " << a.style;
                for (int j = 0; j < a.count; ++j)
                    EXPECT_TRUE(inside(a.x[j], a.y[j])) << "arrow " << k << " at (" << a.x[j] << ", " << a.y[j]
                                                        << ") in " << p.width << " x " << p.height;
            }
        }
    }
    closeFrameRenderer();
}

const int panelDpi = 100;

// Panel `index` of `pictures` (at panelDpi) rendered as the sheet renders it: its
// picture (bottom row first) and its symbols.
::testing::AssertionResult renderedPanel(const std::vector<SheetPicture>& pictures, size_t index, Picture& picture,
                                         PanelSymbols& symbols)
{
    const SheetPicture& p = pictures[index];
    picture.width = p.width;
    picture.height = p.height;
    picture.rgba.assign(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4, 0);
    std::string error;
    if (!renderSheetPanel(pictures, static_cast<int>(index), PaperColour{true, 208, 208, 208}, panelDpi,
                          picture.rgba.data(), symbols, error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

// The sheet's panels at A4, Letter and --large, rendered at 100 dpi.
class SheetPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(openFrameRenderer(true, error)) << error;
    }
    void TearDown() override { closeFrameRenderer(); }

    static constexpr int dpi = panelDpi;
    const double mm = dpi / 25.4;
    const SheetCase cases[3] = {{"A4", paperA4}, {"Letter", paperLetter}, {"A4 --large", largeOf(paperA4)}};
};

// The wings fold one to the front and one behind about one hinge; seen
// from the front both tips start at one point. Each arrow runs round the
// outside of the paper on its own side (the front wing's valley arrow and
// the back wing's mountain arrow), touching the paper only at the tip it
// starts from, and its head lands below the hinge.
TEST_F(SheetPanelTest, TheWingsArrowsRunRoundTheBodyOnePerSide)
{
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SheetPicture> pictures = sheetPictures(c.paper, dpi);
        size_t wings = 0;
        while (wings < pictures.size() && pictures[wings].label != "9b")
            ++wings;
        ASSERT_LT(wings, pictures.size());
        Picture picture;
        PanelSymbols symbols;
        ASSERT_TRUE(renderedPanel(pictures, wings, picture, symbols));
        ASSERT_EQ(symbols.arrows, 2);
        ASSERT_GE(symbols.lines, 2);
        const SymbolLine& hinge = symbols.line[0];
        const double hingeY = std::max(hinge.y0, hinge.y1);
        const double middle = (hinge.x0 + hinge.x1) / 2;
        int sides[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const SymbolArrow& a = symbols.arrow[k];
            SCOPED_TRACE("arrow " + std::to_string(k));
            ASSERT_GE(a.count, 2);
            double lean = 0;
            for (int j = 0; j < a.count; ++j) {
                lean += a.x[j] - middle;
                if (std::hypot(a.x[j] - a.x[0], a.y[j] - a.y[0]) > 2 * mm) {
                    EXPECT_FALSE(nearPaper(picture, a.x[j], a.y[j], 1.0))
                        << "on the paper at (" << a.x[j] << ", " << a.y[j] << ")";
                }
            }
            sides[k] = lean < 0 ? -1 : 1;
            EXPECT_GT(a.y[a.count - 1], hingeY) << "the head above the hinge";
        }
        EXPECT_NE(symbols.arrow[0].style, symbols.arrow[1].style);
        EXPECT_NE(sides[0], sides[1]) << "both arrows on one side";
    }
}

// A reverse fold's panel (the lower points' 8b, the head's 9a) has the
// reverse-fold arrow for each point: it starts on the paper of its own
// point (two points lying over one another start apart), and arches
// smoothly, without corners.
TEST_F(SheetPanelTest, EachReverseFoldedPointHasItsOwnSmoothArrow)
{
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SheetPicture> pictures = sheetPictures(c.paper, dpi);
        int panels = 0;
        for (size_t i = 0; i < pictures.size(); ++i) {
            const SheetPicture& p = pictures[i];
            if (p.phase < 0 || foldPhases[static_cast<size_t>(p.phase)].kind != DiagramKind::reverse)
                continue;
            SCOPED_TRACE("panel " + p.label);
            ++panels;
            Picture picture;
            PanelSymbols symbols;
            ASSERT_TRUE(renderedPanel(pictures, i, picture, symbols));
            ASSERT_GE(symbols.arrows, 1);
            EXPECT_EQ(symbols.arrows, symbols.lines) << "an arrow for each point's fold line";
            for (int k = 0; k < symbols.arrows; ++k) {
                const SymbolArrow& a = symbols.arrow[k];
                SCOPED_TRACE("arrow " + std::to_string(k));
                EXPECT_EQ(a.style, reverseFoldArrow);
                EXPECT_TRUE(nearPaper(picture, a.x[0], a.y[0], 1.0)) << "starts off its point";
                for (int j = 0; j < k; ++j) {
                    EXPECT_GT(std::hypot(a.x[0] - symbols.arrow[j].x[0], a.y[0] - symbols.arrow[j].y[0]), 2 * mm)
                        << "starts where arrow " << j << " does";
                }
                for (int j = 2; j < a.count; ++j) {
                    const double ux = a.x[j - 1] - a.x[j - 2], uy = a.y[j - 1] - a.y[j - 2];
                    const double vx = a.x[j] - a.x[j - 1], vy = a.y[j] - a.y[j - 1];
                    const double turn = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
                    EXPECT_LT(std::fabs(turn), 15 * M_PI / 180) << "a corner at point " << j;
                }
            }
        }
        EXPECT_EQ(panels, 2);
    }
}

// 8a opens the front layer towards the viewer and the back one away from
// one corner: a valley arrow and a mountain arrow, each starting on the
// paper of its own layer, apart from the other's start, and moving away
// from it.
TEST_F(SheetPanelTest, OpeningLayersHaveAnArrowEachFromTheirOwnLayer)
{
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SheetPicture> pictures = sheetPictures(c.paper, dpi);
        size_t open = 0;
        while (open < pictures.size() &&
               (pictures[open].phase < 0 ||
                foldPhases[static_cast<size_t>(pictures[open].phase)].kind != DiagramKind::openLayers))
            ++open;
        ASSERT_LT(open, pictures.size());
        Picture picture;
        PanelSymbols symbols;
        ASSERT_TRUE(renderedPanel(pictures, open, picture, symbols));
        ASSERT_EQ(symbols.arrows, 2);
        const SymbolArrow& a = symbols.arrow[0];
        const SymbolArrow& b = symbols.arrow[1];
        EXPECT_EQ(std::min(a.style, b.style), valleyArrow);
        EXPECT_EQ(std::max(a.style, b.style), mountainArrow);
        EXPECT_TRUE(nearPaper(picture, a.x[0], a.y[0], 1.0));
        EXPECT_TRUE(nearPaper(picture, b.x[0], b.y[0], 1.0));
        const double apart = std::hypot(a.x[0] - b.x[0], a.y[0] - b.y[0]);
        EXPECT_GT(apart, 3 * mm) << "both arrows from one point";
        EXPECT_GT(std::hypot(a.x[a.count - 1] - b.x[b.count - 1], a.y[a.count - 1] - b.y[b.count - 1]), apart)
            << "the arrows do not part";
    }
}

} // namespace
