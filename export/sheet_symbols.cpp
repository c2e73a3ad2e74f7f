#include "export/sheet_symbols.h"

#include "lesson/phase_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Projected {
    double x, y;
};

Projected project(const ShotView& view, const Point3& p)
{
    Projected q;
    projectOnPicture(view.modelview, view.projection, view.viewport, view.height, p, q.x, q.y);
    return q;
}

void addLine(PanelSymbols& symbols, const ShotView& view, const FoldLine& line, int style)
{
    if (symbols.lines >= mostLines)
        return;
    const Projected a = project(view, line.a);
    const Projected b = project(view, line.b);
    symbols.line[symbols.lines++] = {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                                     static_cast<float>(b.y), style};
}

// The corner's path on the picture. A turn seen from the front projects
// onto a straight line; the corner is drawn aside along its hinge by how
// far it stands out, so the arrow arches as the paper does.
void addArrow(PanelSymbols& symbols, const ShotView& view, const CornerPath& path, int style)
{
    if (symbols.arrows >= mostArrows || path.points.size() < 2)
        return;
    // How far aside the path is drawn for how far it stands out: a fold
    // and unfold goes out and comes back the same way, so its arrow arches
    // wider, clear of the line the paper's corner folds along.
    const double bulge = style == outAndBackArrow ? 0.6 : 0.25;
    Point3 aside = path.hingeDirection;
    const Projected from = project(view, path.points.front());
    const Projected along = project(
        view, {path.points.front().x + aside.x, path.points.front().y + aside.y, path.points.front().z + aside.z});
    const double dx = along.x - from.x;
    const double dy = along.y - from.y;
    // Arching upwards on the page, or to the right for a hinge across it;
    // the other way for a second layer whose corner sets off from the same
    // place the same way on the picture (a back layer folded as the front
    // one is, its end a little nearer in the distance).
    bool flip = std::fabs(dy) > 0.2 * std::hypot(dx, dy) ? dy > 0 : dx < 0;
    // Where the arrow would end, arched so.
    const double outAtEnd = bulge * std::fabs(path.towardViewer.back()) * (flip ? -1 : 1);
    const Point3& end = path.points.back();
    const Projected to =
        project(view, {end.x + outAtEnd * aside.x, end.y + outAtEnd * aside.y, end.z + outAtEnd * aside.z});
    const double same = 0.01 * view.height;
    for (int j = 0; j < symbols.arrows; ++j) {
        const SymbolArrow& before = symbols.arrow[j];
        const double bx = before.x[before.count - 1] - before.x[0];
        const double by = before.y[before.count - 1] - before.y[0];
        const double tx = to.x - from.x;
        const double ty = to.y - from.y;
        const double lengths = std::hypot(bx, by) * std::hypot(tx, ty);
        if (std::hypot(before.x[0] - from.x, before.y[0] - from.y) < same && lengths > 0 &&
            (bx * tx + by * ty) / lengths > std::cos(10 * M_PI / 180))
            flip = !flip;
    }
    if (flip)
        aside = {-aside.x, -aside.y, -aside.z};
    SymbolArrow& arrow = symbols.arrow[symbols.arrows++];
    arrow.style = style;
    const size_t count = path.points.size();
    const int kept = static_cast<int>(std::min<size_t>(count, mostPathPoints));
    arrow.count = kept;
    for (int k = 0; k < kept; ++k) {
        const size_t i = kept == 1 ? 0 : (count - 1) * static_cast<size_t>(k) / static_cast<size_t>(kept - 1);
        const double out = bulge * std::fabs(path.towardViewer[i]);
        const Point3& p = path.points[i];
        const Projected q = project(view, {p.x + out * aside.x, p.y + out * aside.y, p.z + out * aside.z});
        arrow.x[k] = static_cast<float>(q.x);
        arrow.y[k] = static_cast<float>(q.y);
    }
}

// A reverse fold's arrow for the point whose tip moves along `path`,
// folded along `line`: it starts on the point, a third of the way from its
// tip to the fold line's middle (so that two points lying over one another
// each have their own start), and arches to where the tip ends, bulging
// away from the fold line as the point swings round it.
void addReverseArrow(PanelSymbols& symbols, const ShotView& view, const CornerPath& path, const FoldLine& line)
{
    if (symbols.arrows >= mostArrows || path.points.size() < 2)
        return;
    const Point3& tip = path.points.front();
    const Point3 middle = {(line.a.x + line.b.x) / 2, (line.a.y + line.b.y) / 2, (line.a.z + line.b.z) / 2};
    const double share = 1.0 / 3.0;
    const Projected from = project(view, {tip.x + share * (middle.x - tip.x), tip.y + share * (middle.y - tip.y),
                                          tip.z + share * (middle.z - tip.z)});
    const Projected to = project(view, path.points.back());
    const Projected pivot = project(view, middle);
    const double cx = to.x - from.x, cy = to.y - from.y;
    const double chord = std::hypot(cx, cy);
    if (chord < 1e-9)
        return;
    double nx = -cy / chord, ny = cx / chord;
    if (nx * (pivot.x - from.x) + ny * (pivot.y - from.y) > 0) {
        nx = -nx;
        ny = -ny;
    }
    SymbolArrow& arrow = symbols.arrow[symbols.arrows++];
    arrow.style = reverseFoldArrow;
    arrow.count = mostPathPoints;
    const double bulge = 0.3 * chord;
    for (int k = 0; k < mostPathPoints; ++k) {
        const double t = k / double(mostPathPoints - 1);
        const double out = bulge * std::sin(M_PI * t);
        arrow.x[k] = static_cast<float>(from.x + t * cx + out * nx);
        arrow.y[k] = static_cast<float>(from.y + t * cy + out * ny);
    }
}

// Layers that open from one corner (the front one towards the viewer, the
// back one away) start from one point on the picture. Each arrow is moved
// along its layer's edge, a third of the way from the corner to the end
// of the hinge on the side its corner moves to, so that each starts on
// its own layer and the two part from one another as the layers do.
void startOnOwnLayers(const ShotView& view, std::vector<CornerPath>& paths)
{
    const double share = 1.0 / 3.0;
    const Point3* taken = nullptr;
    for (CornerPath& path : paths) {
        if (path.points.size() < 2 ||
            (path.hingeA.x == path.hingeB.x && path.hingeA.y == path.hingeB.y && path.hingeA.z == path.hingeB.z))
            continue;
        const Projected from = project(view, path.points.front());
        const Projected to = project(view, path.points.back());
        auto towards = [&](const Point3& end) {
            const Projected e = project(view, end);
            return (e.x - from.x) * (to.x - from.x) + (e.y - from.y) * (to.y - from.y);
        };
        const Point3* end = towards(path.hingeA) >= towards(path.hingeB) ? &path.hingeA : &path.hingeB;
        if (taken != nullptr && end->x == taken->x && end->y == taken->y && end->z == taken->z)
            end = end == &path.hingeA ? &path.hingeB : &path.hingeA;
        taken = end;
        const Point3& corner = path.points.front();
        const Point3 by = {share * (end->x - corner.x), share * (end->y - corner.y), share * (end->z - corner.z)};
        for (Point3& p : path.points)
            p = {p.x + by.x, p.y + by.y, p.z + by.z};
    }
}

int arrowStyleOf(DiagramKind kind, const CornerPath& path)
{
    switch (kind) {
    case DiagramKind::foldAndUnfold: return outAndBackArrow;
    case DiagramKind::unfold: return unfoldArrow;
    case DiagramKind::squash: return squashArrow;
    case DiagramKind::pressFlat: return pressFlatArrow;
    case DiagramKind::reposition: return rotateArrow;
    default: return path.valley ? valleyArrow : mountainArrow;
    }
}

} // namespace

bool panelSymbols(int phaseIndex, const ShotView& view, PanelSymbols& symbols, std::string& error)
{
    symbols = PanelSymbols();
    const FoldPhase& phase = foldPhases[phaseIndex];
    Matrix4 modelview;
    std::copy(view.modelview, view.modelview + 16, modelview.m);
    for (int i = 0; i < phaseIndex; ++i) {
        const FoldPhase& before = foldPhases[i];
        if (before.step != phase.step && before.step != phase.step - 1)
            continue;
        if (before.kind != DiagramKind::foldAndUnfold && before.kind != DiagramKind::unfold)
            continue;
        PhaseSymbols left;
        if (!deriveSymbols(before, modelview, left, error))
            return false;
        for (const FoldLine& crease : left.creases)
            addLine(symbols, view, crease, creaseLine);
    }
    PhaseSymbols own;
    if (!deriveSymbols(phase, modelview, own, error))
        return false;
    for (const FoldLine& line : own.lines)
        addLine(symbols, view, line, line.valley ? valleyLine : mountainLine);
    if (phase.kind == DiagramKind::openLayers)
        startOnOwnLayers(view, own.arrows);
    for (size_t k = 0; k < own.arrows.size(); ++k) {
        // A reverse fold's line k is the one its point k folds along.
        if (phase.kind == DiagramKind::reverse && k < own.lines.size())
            addReverseArrow(symbols, view, own.arrows[k], own.lines[k]);
        else
            addArrow(symbols, view, own.arrows[k], arrowStyleOf(phase.kind, own.arrows[k]));
    }
    symbols.turnOver = phase.kind == DiagramKind::turnOver;
    return true;
}

void separateLines(PanelSymbols& symbols, double beside)
{
    for (int index = 1; index < symbols.lines; ++index) {
        SymbolLine& line = symbols.line[index];
        for (int j = 0; j < index; ++j) {
            const SymbolLine& before = symbols.line[j];
            if (before.style == line.style || before.style == creaseLine || line.style == creaseLine)
                continue;
            const double dx = before.x1 - before.x0, dy = before.y1 - before.y0;
            const double len = std::hypot(dx, dy);
            if (len < 1e-9)
                continue;
            auto off = [&](double qx, double qy) {
                return std::fabs((qx - before.x0) * dy - (qy - before.y0) * dx) / len;
            };
            if (off(line.x0, line.y0) > beside / 2 || off(line.x1, line.y1) > beside / 2)
                continue;
            // Across the line, downwards on the picture (rightwards for an
            // upright line).
            double nx = -dy / len, ny = dx / len;
            if (ny < -1e-9 || (std::fabs(ny) <= 1e-9 && nx < 0)) {
                nx = -nx;
                ny = -ny;
            }
            line.x0 += static_cast<float>(beside * nx);
            line.y0 += static_cast<float>(beside * ny);
            line.x1 += static_cast<float>(beside * nx);
            line.y1 += static_cast<float>(beside * ny);
            break;
        }
    }
}

namespace {

// Whether pixel (x, y) of `picture`, from its top-left corner, is paper.
bool onPaper(const Picture& picture, double x, double y)
{
    const int px = static_cast<int>(std::floor(x));
    const int py = static_cast<int>(std::floor(y));
    if (px < 0 || py < 0 || px >= picture.width || py >= picture.height)
        return false;
    const uint8_t* p =
        picture.rgba.data() +
        (static_cast<size_t>(picture.height - 1 - py) * static_cast<size_t>(picture.width) + static_cast<size_t>(px)) *
            4;
    return p[0] != 255 || p[1] != 255 || p[2] != 255;
}

} // namespace

bool nearPaper(const Picture& picture, double x, double y, double within)
{
    for (int n = 0; n < 16; ++n) {
        const double angle = n * M_PI / 8;
        if (onPaper(picture, x + within * std::cos(angle), y + within * std::sin(angle)))
            return true;
    }
    return onPaper(picture, x, y);
}

void routeAroundPaper(const Picture& picture, PanelSymbols& symbols, double gap)
{
    const ContentBox paper = contentBox(picture, PanelSymbols());
    auto folds = [](const SymbolArrow& a) { return a.style == valleyArrow || a.style == mountainArrow; };
    for (int i = 0; i < symbols.arrows; ++i) {
        for (int j = i + 1; j < symbols.arrows; ++j) {
            SymbolArrow& a = symbols.arrow[i];
            SymbolArrow& b = symbols.arrow[j];
            if (!folds(a) || !folds(b) || a.style == b.style || a.count < 2 || b.count < 2 ||
                std::hypot(a.x[0] - b.x[0], a.y[0] - b.y[0]) > gap)
                continue;
            // The side each arches to, the first to the left if both lean
            // one way.
            auto side = [](const SymbolArrow& arrow) {
                double lean = 0;
                for (int k = 0; k < arrow.count; ++k)
                    lean += arrow.x[k] - arrow.x[0];
                return lean < 0 ? -1 : 1;
            };
            int sideA = side(a), sideB = side(b);
            if (sideA == sideB) {
                sideA = -1;
                sideB = 1;
            }
            for (const auto& [arrow, s] : {std::pair<SymbolArrow*, int>{&a, sideA}, {&b, sideB}}) {
                const double sx = arrow->x[0], sy = arrow->y[0];
                double ex = arrow->x[arrow->count - 1], ey = arrow->y[arrow->count - 1];
                double outer = s < 0 ? paper.x0 - gap : paper.x1 + gap;
                const double run = std::hypot(ex - sx, ey - sy);
                const double ux = run > 0 ? (ex - sx) / run : 0, uy = run > 0 ? (ey - sy) / run : 1;
                // Half an ellipse from the corner out past `outer` and back
                // in to where the corner ends. Where it meets the paper
                // (but at its corner), it is widened (in its first half)
                // or its end moved on along the corner's way (in its
                // second): the head comes in beside where the corner lands.
                for (int tries = 0; tries < picture.width + picture.height; ++tries) {
                    int hit = -1;
                    for (int k = 0; k < mostPathPoints; ++k) {
                        const double t = k / double(mostPathPoints - 1);
                        const double bx = sx + t * (ex - sx), by = sy + t * (ey - sy);
                        arrow->x[k] = static_cast<float>(bx + (outer - bx) * std::sin(M_PI * t));
                        arrow->y[k] = static_cast<float>(by);
                        if (hit < 0 && std::hypot(arrow->x[k] - sx, arrow->y[k] - sy) > gap &&
                            nearPaper(picture, arrow->x[k], arrow->y[k], gap / 4))
                            hit = k;
                    }
                    arrow->count = mostPathPoints;
                    if (hit < 0)
                        break;
                    if (hit < mostPathPoints / 2) {
                        outer += s;
                    } else {
                        ex += ux;
                        ey += uy;
                    }
                }
            }
        }
    }
}

ContentBox contentBox(const Picture& picture, const PanelSymbols& symbols)
{
    ContentBox box = {static_cast<double>(picture.width), 0, static_cast<double>(picture.height), 0};
    auto hold = [&](double x, double y) {
        box.x0 = std::min(box.x0, x);
        box.x1 = std::max(box.x1, x);
        box.y0 = std::min(box.y0, y);
        box.y1 = std::max(box.y1, y);
    };
    for (int i = 0; i < symbols.lines; ++i) {
        hold(symbols.line[i].x0, symbols.line[i].y0);
        hold(symbols.line[i].x1, symbols.line[i].y1);
    }
    for (int i = 0; i < symbols.arrows; ++i) {
        for (int k = 0; k < symbols.arrow[i].count; ++k)
            hold(symbols.arrow[i].x[k], symbols.arrow[i].y[k]);
    }
    // The paper: every pixel that is not the white background (its edge is
    // drawn black).
    for (int row = 0; row < picture.height; ++row) {
        const uint8_t* p = picture.rgba.data() + static_cast<size_t>(row) * static_cast<size_t>(picture.width) * 4;
        int first = -1, last = -1;
        for (int x = 0; x < picture.width; ++x, p += 4) {
            if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0) {
            const double y = picture.height - 1 - row;
            hold(first, y);
            hold(last + 1, y + 1);
        }
    }
    if (box.x0 > box.x1) {
        box.x0 = box.x1 = picture.width / 2.0;
        box.y0 = box.y1 = picture.height / 2.0;
    }
    return box;
}

void cropPicture(const Picture& picture, PanelSymbols& symbols, int width, int height, uint8_t* into)
{
    const ContentBox box = contentBox(picture, symbols);
    // Centred on the content as far as the picture reaches; a picture
    // smaller than the part lies in it on white.
    auto corner = [](double low, double high, int size, int part) {
        return std::clamp(static_cast<int>(std::lround((low + high - part) / 2)), std::min(0, size - part),
                          std::max(0, size - part));
    };
    const int left = corner(box.x0, box.x1, picture.width, width);
    const int top = corner(box.y0, box.y1, picture.height, height);
    const size_t row = static_cast<size_t>(width) * 4;
    const int firstX = std::max(0, -left), endX = std::min(width, picture.width - left);
    for (int y = 0; y < height; ++y) {
        // Row y from the top of the part; the rows are kept bottom first.
        uint8_t* to = into + static_cast<size_t>(height - 1 - y) * row;
        const int source = top + y;
        if (source < 0 || source >= picture.height || firstX >= endX) {
            std::memset(to, 255, row);
            continue;
        }
        std::memset(to, 255, static_cast<size_t>(firstX) * 4);
        const size_t from = static_cast<size_t>(picture.height - 1 - source) * static_cast<size_t>(picture.width) +
                            static_cast<size_t>(left + firstX);
        std::memcpy(to + static_cast<size_t>(firstX) * 4, picture.rgba.data() + from * 4,
                    static_cast<size_t>(endX - firstX) * 4);
        std::memset(to + static_cast<size_t>(endX) * 4, 255, static_cast<size_t>(width - endX) * 4);
    }
    for (int i = 0; i < symbols.lines; ++i) {
        SymbolLine& l = symbols.line[i];
        l.x0 -= left;
        l.x1 -= left;
        l.y0 -= top;
        l.y1 -= top;
    }
    for (int i = 0; i < symbols.arrows; ++i) {
        for (int k = 0; k < symbols.arrow[i].count; ++k) {
            symbols.arrow[i].x[k] -= left;
            symbols.arrow[i].y[k] -= top;
        }
    }
}
