#include "export/sheet.h"

#include "export/fold_symbols.h"
#include "export/frame_render.h"
#include "export/sheet_fonts.h"
#include "image/output_file.h"
#include "lesson/step_table.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The page, in points: a grid of 3 columns and 4 rows on each page; the
// first row of the first page holds the title and the key.
const int columns = 3;
const int rows = 4;
const double sideMargin = 36.0;
const double topMargin = 30.0;
const double bottomMargin = 28.0;
const double gap = 8.0;
const double padding = 6.0;
const double headerHeight = 15.0;
const double captionHeight = 46.0;
const double captionSize = 8.4;
// Between the pages of a PNG sheet.
const double pageGap = 18.0;
// The finished crane's panel spans this many columns.
const int craneColumns = 2;

// The symbols' line weights and sizes, in points: they print on any printer.
const double symbolWidth = 0.9;
const double creaseWidth = 0.4;
const double headLength = 5.5;
const double headWidth = 4.6;

const char title[] = "Folding a paper crane";
const char subject[] = "A folding diagram of the paper crane, in the nine steps of the Ambrel lesson";
const char introduction[] =
    "Each panel shows your paper before one fold. Do what its caption says, following the lines and arrows, "
    "and your paper will look like the next panel. All pictures are at one scale but the finished crane and "
    "those seen closer. In Ambrel, "
    "the step's number key plays the fold.";

struct Cell {
    double x, y, width, height;
};

// Slot k of the grid on a page (row-major), `span` columns wide.
Cell slotCell(const PaperSize& paper, int row, int column, int span)
{
    const double width = (paper.width - 2 * sideMargin - (columns - 1) * gap) / columns;
    const double height = (paper.height - topMargin - bottomMargin - (rows - 1) * gap) / rows;
    return {sideMargin + column * (width + gap), topMargin + row * (height + gap), span * width + (span - 1) * gap,
            height};
}

Cell pictureCell(const Cell& cell)
{
    return {cell.x + padding, cell.y + padding + headerHeight, cell.width - 2 * padding,
            cell.height - 2 * padding - headerHeight - captionHeight};
}

struct Panel {
    int phase;  // -1: the finished crane
    int page;   // 1 or 2
    Cell cell;
};

// The panels in reading order: the phases, then the crane, row by row
// from the second row of the first page.
std::vector<Panel> sheetPanels(const PaperSize& paper)
{
    std::vector<Panel> panels;
    int slot = columns; // the first row is the title's
    for (int i = 0; i <= foldPhaseCount; ++i) {
        const int span = i == foldPhaseCount ? craneColumns : 1;
        if (slot % columns + span > columns)
            slot += columns - slot % columns;
        const int page = slot / (columns * rows) + 1;
        const int inPage = slot % (columns * rows);
        panels.push_back({i == foldPhaseCount ? -1 : i, page, slotCell(paper, inPage / columns, inPage % columns, span)});
        slot += span;
    }
    return panels;
}

int pixels(double points, int dpi)
{
    return static_cast<int>(std::lround(points * dpi / 72.0));
}

double points(double pixels, int dpi)
{
    return pixels * 72.0 / dpi;
}

// --- The symbols, as the rendering processes hand them over ---------------------------

const int mostLines = 8;
const int mostArrows = 4;
const int mostPathPoints = 48;

enum LineStyle : int { valleyLine, mountainLine, creaseLine };
enum ArrowStyle : int { valleyArrow, mountainArrow, outAndBackArrow, unfoldArrow, pressFlatArrow };

// In pixels of the panel's picture, from its top-left corner.
struct SymbolLine {
    float x0, y0, x1, y1;
    int style;
};

struct SymbolArrow {
    int count;
    int style;
    float x[mostPathPoints], y[mostPathPoints];
};

// Plain data, for the memory the processes share.
struct PanelSymbols {
    int lines;
    int arrows;
    bool turnOver;
    SymbolLine line[mostLines];
    SymbolArrow arrow[mostArrows];
};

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
    Point3 aside = path.hingeDirection;
    const Projected from = project(view, path.points.front());
    const Projected along = project(view, {path.points.front().x + aside.x, path.points.front().y + aside.y,
                                           path.points.front().z + aside.z});
    const double dx = along.x - from.x;
    const double dy = along.y - from.y;
    // Arching upwards on the page, or to the right for a hinge across it;
    // the other way for a second layer whose corner sets off from the same
    // place the same way on the picture (a back layer folded as the front
    // one is, its end a little nearer in the distance).
    bool flip = std::fabs(dy) > 0.2 * std::hypot(dx, dy) ? dy > 0 : dx < 0;
    // Where the arrow would end, arched so.
    const double outAtEnd = 0.25 * std::fabs(path.towardViewer.back()) * (flip ? -1 : 1);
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
        const double out = 0.25 * std::fabs(path.towardViewer[i]);
        const Point3& p = path.points[i];
        const Projected q = project(view, {p.x + out * aside.x, p.y + out * aside.y, p.z + out * aside.z});
        arrow.x[k] = static_cast<float>(q.x);
        arrow.y[k] = static_cast<float>(q.y);
    }
}

int arrowStyleOf(DiagramKind kind, const CornerPath& path)
{
    switch (kind) {
    case DiagramKind::foldAndUnfold: return outAndBackArrow;
    case DiagramKind::unfold: return unfoldArrow;
    case DiagramKind::squash:
    case DiagramKind::pressFlat: return pressFlatArrow;
    case DiagramKind::reposition: return valleyArrow;
    default: return path.valley ? valleyArrow : mountainArrow;
    }
}

// The symbols of panel `phase` on the picture just rendered: its own, and
// the creases that the phases before it in its step and the step before
// left on the paper.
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
    for (const CornerPath& path : own.arrows)
        addArrow(symbols, view, path, arrowStyleOf(phase.kind, path));
    symbols.turnOver = phase.kind == DiagramKind::turnOver;
    return true;
}
// The part of `picture` (bottom row first) that is `width` x `height`
// pixels and centred on the symbols, as far as the picture reaches, copied
// to `into`; the symbols moved with it. A picture of that size is copied
// whole.
void cropPicture(const Picture& picture, PanelSymbols& symbols, int width, int height, uint8_t* into)
{
    double x0 = picture.width, x1 = 0, y0 = picture.height, y1 = 0;
    auto hold = [&](double x, double y) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    };
    for (int i = 0; i < symbols.lines; ++i) {
        hold(symbols.line[i].x0, symbols.line[i].y0);
        hold(symbols.line[i].x1, symbols.line[i].y1);
    }
    for (int i = 0; i < symbols.arrows; ++i) {
        for (int k = 0; k < symbols.arrow[i].count; ++k)
            hold(symbols.arrow[i].x[k], symbols.arrow[i].y[k]);
    }
    if (x0 > x1) {
        x0 = x1 = picture.width / 2.0;
        y0 = y1 = picture.height / 2.0;
    }
    const int left = std::clamp(static_cast<int>(std::lround((x0 + x1 - width) / 2)), 0, picture.width - width);
    const int top = std::clamp(static_cast<int>(std::lround((y0 + y1 - height) / 2)), 0, picture.height - height);
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        // Row y from the top of the part; the rows are kept bottom first.
        const size_t from = static_cast<size_t>(picture.height - 1 - top - y) * static_cast<size_t>(picture.width) +
                            static_cast<size_t>(left);
        std::memcpy(into + static_cast<size_t>(height - 1 - y) * row, picture.rgba.data() + from * 4, row);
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

// A finished picture (white background, bottom row first) as a cairo
// surface.
cairo_surface_t* surfaceOf(const uint8_t* rgba, int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = rgba + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
        uint32_t* to = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < width; ++x, from += 4)
            to[x] = 0xff000000u | (uint32_t(from[0]) << 16) | (uint32_t(from[1]) << 8) | from[2];
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}


// --- Drawing the symbols, in points -------------------------------------------------

void setBlack(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
}

// A white band under a symbol, so that it reads over the paper's outlines.
void strokeWithHalo(cairo_t* cr, double width)
{
    cairo_save(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, width + 0.9);
    cairo_stroke_preserve(cr);
    cairo_restore(cr);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void strokeFoldLine(cairo_t* cr, double x0, double y0, double x1, double y1, int style)
{
    // A fold line reaches a little past the paper it folds.
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double reach = style == creaseLine ? 0.0 : 0.08;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, x0 - reach * dx, y0 - reach * dy);
    cairo_line_to(cr, x1 + reach * dx, y1 + reach * dy);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    if (style == creaseLine) {
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        cairo_set_line_width(cr, creaseWidth);
        cairo_stroke(cr);
    } else {
        const double valley[] = {4.0, 2.4};
        const double mountain[] = {4.0, 1.5, 0.9, 1.5};
        cairo_set_dash(cr, style == valleyLine ? valley : mountain, style == valleyLine ? 2 : 4, 0);
        setBlack(cr);
        strokeWithHalo(cr, symbolWidth);
    }
    cairo_restore(cr);
}

// An arrow head with its tip at (x, y), pointing along (dx, dy): filled,
// hollow, or hollow on one side only (the mountain fold's).
enum Head { filledHead, hollowHead, halfHead };

void drawHead(cairo_t* cr, double x, double y, double dx, double dy, Head head)
{
    const double len = std::hypot(dx, dy);
    if (len < 1e-9)
        return;
    const double ux = dx / len;
    const double uy = dy / len;
    const double bx = x - ux * headLength;
    const double by = y - uy * headLength;
    const double half = headWidth / 2;
    cairo_save(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, bx - uy * half, by + ux * half);
    if (head == halfHead)
        cairo_line_to(cr, bx, by);
    else
        cairo_line_to(cr, bx + uy * half, by - ux * half);
    cairo_close_path(cr);
    if (head == filledHead) {
        setBlack(cr);
        cairo_fill(cr);
    } else {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        setBlack(cr);
        cairo_set_line_width(cr, 0.7);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// The direction the path has over its last `reach` points of length,
// from its end backwards (or from its start, forwards).
void endDirection(const double* x, const double* y, int count, bool atStart, double& dx, double& dy)
{
    const int end = atStart ? 0 : count - 1;
    const int stepBy = atStart ? 1 : -1;
    int k = end;
    while (k + stepBy >= 0 && k + stepBy < count && std::hypot(x[k] - x[end], y[k] - y[end]) < headLength)
        k += stepBy;
    dx = x[end] - x[k];
    dy = y[end] - y[k];
}

// The hollow, broad "press flat" arrow, its tip at (x, y), pointing along
// (dx, dy).
void drawPressFlat(cairo_t* cr, double x, double y, double dx, double dy)
{
    const double len = std::hypot(dx, dy);
    if (len < 1e-9)
        return;
    const double ux = dx / len;
    const double uy = dy / len;
    // Corners along the arrow (a) and across it (b), from the tip backwards.
    const double shape[][2] = {{0, 0}, {-6, 5}, {-6, 2.2}, {-15, 2.2}, {-13, 0}, {-15, -2.2}, {-6, -2.2}, {-6, -5}};
    cairo_save(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_new_path(cr);
    for (const auto& c : shape)
        cairo_line_to(cr, x + c[0] * ux - c[1] * uy, y + c[0] * uy + c[1] * ux);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    setBlack(cr);
    cairo_set_line_width(cr, 0.8);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void strokeArrow(cairo_t* cr, const double* x, const double* y, int count, int style)
{
    if (count < 2)
        return;
    cairo_save(cr);
    cairo_new_path(cr);
    for (int k = 0; k < count; ++k)
        cairo_line_to(cr, x[k], y[k]);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setBlack(cr);
    strokeWithHalo(cr, symbolWidth);
    double dx = 0, dy = 0;
    endDirection(x, y, count, false, dx, dy);
    const Head end = style == mountainArrow ? halfHead : style == unfoldArrow ? hollowHead : filledHead;
    drawHead(cr, x[count - 1], y[count - 1], dx, dy, end);
    if (style == outAndBackArrow) {
        endDirection(x, y, count, true, dx, dy);
        drawHead(cr, x[0], y[0], dx, dy, hollowHead);
    }
    if (style == pressFlatArrow) {
        endDirection(x, y, count, true, dx, dy);
        drawPressFlat(cr, x[0] + dx / std::max(1e-9, std::hypot(dx, dy)) * 2, y[0] + dy / std::max(1e-9, std::hypot(dx, dy)) * 2, -dx, -dy);
    }
    cairo_restore(cr);
}

// The turn-over sign: an arrow that loops over itself (a prolate
// cycloid's one loop), in a box of `size` points whose top-left corner is
// (x, y).
void drawTurnOver(cairo_t* cr, double x, double y, double size)
{
    const int count = 40;
    double px[count], py[count];
    for (int k = 0; k < count; ++k) {
        const double t = -0.15 * M_PI + 2.3 * M_PI * k / (count - 1);
        px[k] = x + size * (0.5 + (0.55 * t - 1.15 * std::sin(t) - 0.55 * M_PI) / 4.6);
        py[k] = y + size * (0.5 + 0.42 * std::cos(t) * 0.9);
    }
    strokeArrow(cr, px, py, count, valleyArrow);
}

// --- The key ---------------------------------------------------------------------------

// A sample of a symbol in a box of `w` x `h` points at (x, y).
using SampleDrawing = void (*)(cairo_t* cr, double x, double y, double w, double h, const PaperColour& colour);

// An arch from (x0, y) to (x1, y) standing `rise` above them.
void sampleArch(double x0, double x1, double y, double rise, double (&px)[mostPathPoints],
                double (&py)[mostPathPoints], int& count)
{
    count = 16;
    for (int k = 0; k < count; ++k) {
        const double t = k / double(count - 1);
        px[k] = x0 + (x1 - x0) * t;
        py[k] = y - rise * 4 * t * (1 - t);
    }
}

void sampleArrow(cairo_t* cr, double x, double y, double w, double h, int arrow)
{
    double px[mostPathPoints], py[mostPathPoints];
    int count = 0;
    sampleArch(x + w * 0.15, x + w * 0.9, y + h * 0.85, h * 0.75, px, py, count);
    strokeArrow(cr, px, py, count, arrow);
}

void sampleFold(cairo_t* cr, double x, double y, double w, double h, int line, int arrow)
{
    strokeFoldLine(cr, x + w * 0.5, y + h * 0.05, x + w * 0.5, y + h, line);
    sampleArrow(cr, x, y, w, h, arrow);
}

// A swatch of one side of the paper.
void sampleSide(cairo_t* cr, double x, double y, double w, double h, double r, double g, double b)
{
    cairo_rectangle(cr, x + w * 0.25, y + h * 0.1, w * 0.5, h * 0.8);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_fill_preserve(cr);
    setBlack(cr);
    cairo_set_line_width(cr, 0.4);
    cairo_stroke(cr);
}

const struct KeyEntry {
    const char* words;
    SampleDrawing draw;
    bool coloured;  // only on two-coloured paper
} keyEntries[] = {
    {"valley fold: fold towards you",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         sampleFold(cr, x, y, w, h, valleyLine, valleyArrow);
     }, false},
    {"mountain fold: fold away from you",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         sampleFold(cr, x, y, w, h, mountainLine, mountainArrow);
     }, false},
    {"fold and unfold: fold, then open it again",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         sampleArrow(cr, x, y, w, h, outAndBackArrow);
     }, false},
    {"unfold: open a fold",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         sampleArrow(cr, x, y, w, h, unfoldArrow);
     }, false},
    {"crease: a fold made before",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         strokeFoldLine(cr, x + w * 0.1, y + h * 0.5, x + w * 0.9, y + h * 0.5, creaseLine);
     }, false},
    {"turn over: turn the paper over",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         drawTurnOver(cr, x + (w - h * 1.2) / 2, y - h * 0.1, h * 1.2);
     }, false},
    {"squash: open a flap and press it flat",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         strokeFoldLine(cr, x + w * 0.3, y + h * 0.05, x + w * 0.3, y + h, valleyLine);
         drawPressFlat(cr, x + w * 0.85, y + h * 0.5, 1, 0);
     }, false},
    {"press flat: press the layers flat",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         drawPressFlat(cr, x + w * 0.75, y + h * 0.5, 1, 0);
     }, false},
    {"petal fold: lift a point, fold its sides in",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         strokeFoldLine(cr, x + w * 0.5, y + h, x + w * 0.2, y + h * 0.1, valleyLine);
         strokeFoldLine(cr, x + w * 0.5, y + h, x + w * 0.8, y + h * 0.1, valleyLine);
         const double px[] = {x + w * 0.5, x + w * 0.44, x + w * 0.5};
         const double py[] = {y + h, y + h * 0.55, y + h * 0.05};
         strokeArrow(cr, px, py, 3, valleyArrow);
     }, false},
    {"reverse fold: fold a point in between its layers",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         strokeFoldLine(cr, x + w * 0.3, y + h, x + w * 0.7, y + h * 0.1, mountainLine);
         double px[mostPathPoints], py[mostPathPoints];
         int count = 0;
         sampleArch(x + w * 0.85, x + w * 0.1, y + h * 0.9, h * 0.6, px, py, count);
         strokeArrow(cr, px, py, count, mountainArrow);
     }, false},
    {"the coloured side of the paper",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour& colour) {
         sampleSide(cr, x, y, w, h, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
     }, true},
    {"the white side of the paper",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         sampleSide(cr, x, y, w, h, 1, 1, 1);
     }, true},
};

// The title, the introduction and the key, in the first row of the first page.
void drawHead(cairo_t* cr, PangoFontMap* fonts, const PaperSize& paper, const PaperColour& colour)
{
    const Cell band = slotCell(paper, 0, 0, columns);
    drawText(cr, fonts, title, false, "Bold", 22, band.x, band.y, 0, 0.0);
    const std::string words =
        std::string(introduction) +
        (colour.twoSided ? " Start with a square of paper, its white side up: the coloured side ends outside the crane."
                         : "");
    drawText(cr, fonts, words.c_str(), false, "", 9.0, band.x, band.y + 30, band.width, 0.15);
    const double keyTop = band.y + 72;
    drawText(cr, fonts, "Key to the symbols", false, "Bold", 9.5, band.x, keyTop, 0, 0.0);
    const double entryWidth = band.width / 3;
    const double entryHeight = (band.y + band.height - keyTop - 16) / 4;
    const double sampleWidth = 34;
    const double sampleHeight = std::min(12.0, entryHeight - 4);
    int k = 0;
    for (const KeyEntry& entry : keyEntries) {
        if (entry.coloured && !colour.twoSided)
            continue;
        const double x = band.x + (k % 3) * entryWidth;
        const double y = keyTop + 16 + (k / 3) * entryHeight;
        entry.draw(cr, x, y + (entryHeight - sampleHeight) / 2 - 1, sampleWidth, sampleHeight, colour);
        drawText(cr, fonts, entry.words, false, "", 8.0, x + sampleWidth + 6, y, entryWidth - sampleWidth - 10, 0.0);
        ++k;
    }
}

// A fold line of another style on the same hinge as one drawn before it
// (a front layer's valley fold and the back layer's mountain fold) is
// drawn beside that one, below it on the page or to its right, so that
// both patterns read. Its ends (a, b) are in points.
template <typename ToX, typename ToY>
void shiftOffLinesBefore(const PanelSymbols& symbols, int index, ToX x, ToY y, double& ax, double& ay,
                         double& bx, double& by)
{
    const double beside = 2.6;
    const SymbolLine& line = symbols.line[index];
    for (int j = 0; j < index; ++j) {
        const SymbolLine& before = symbols.line[j];
        if (before.style == line.style || before.style == creaseLine || line.style == creaseLine)
            continue;
        const double px = x(before.x0), py = y(before.y0);
        const double dx = x(before.x1) - px, dy = y(before.y1) - py;
        const double len = std::hypot(dx, dy);
        if (len < 1e-9)
            continue;
        auto off = [&](double qx, double qy) { return std::fabs((qx - px) * dy - (qy - py) * dx) / len; };
        if (off(ax, ay) > 1.0 || off(bx, by) > 1.0)
            continue;
        // Across the line, downwards on the page (rightwards for an upright line).
        double nx = -dy / len, ny = dx / len;
        if (ny < -1e-9 || (std::fabs(ny) <= 1e-9 && nx < 0)) {
            nx = -nx;
            ny = -ny;
        }
        ax += beside * nx;
        ay += beside * ny;
        bx += beside * nx;
        by += beside * ny;
        return;
    }
}

void drawSymbols(cairo_t* cr, const PanelSymbols& symbols, const Cell& cell, const Cell& picture, int dpi)
{
    cairo_save(cr);
    cairo_rectangle(cr, cell.x, cell.y, cell.width, cell.height);
    cairo_clip(cr);
    auto x = [&](float px) { return picture.x + points(px, dpi); };
    auto y = [&](float py) { return picture.y + points(py, dpi); };
    // Creases under the fold lines, the arrows over them.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < symbols.lines; ++i) {
            const SymbolLine& l = symbols.line[i];
            if ((l.style == creaseLine) == (pass == 0)) {
                double ax = x(l.x0), ay = y(l.y0), bx = x(l.x1), by = y(l.y1);
                shiftOffLinesBefore(symbols, i, x, y, ax, ay, bx, by);
                strokeFoldLine(cr, ax, ay, bx, by, l.style);
            }
        }
    }
    for (int i = 0; i < symbols.arrows; ++i) {
        const SymbolArrow& a = symbols.arrow[i];
        double px[mostPathPoints], py[mostPathPoints];
        for (int k = 0; k < a.count; ++k) {
            px[k] = x(a.x[k]);
            py[k] = y(a.y[k]);
        }
        lengthenShortArrow(px, py, a.count, leastArrowLength);
        strokeArrow(cr, px, py, a.count, a.style);
    }
    if (symbols.turnOver)
        drawTurnOver(cr, picture.x + picture.width - 30, picture.y + 2, 28);
    cairo_restore(cr);
}

struct SheetContent {
    const PaperSize& paper;
    int dpi;
    PaperColour colour;
    std::vector<Panel> panels;
    std::vector<SheetPicture> pictures;  // one a panel
    std::vector<const uint8_t*> pixelsOf;
    std::vector<const PanelSymbols*> symbolsOf;
};

// One page, in points: the panels in reading order, each its header, its
// picture and symbols, then its caption.
void drawPage(cairo_t* cr, PangoFontMap* fonts, const SheetContent& sheet, int page)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (page == 1)
        drawHead(cr, fonts, sheet.paper, sheet.colour);
    for (size_t i = 0; i < sheet.panels.size(); ++i) {
        const Panel& panel = sheet.panels[i];
        if (panel.page != page)
            continue;
        const Cell& cell = panel.cell;
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_set_line_width(cr, 0.6);
        cairo_rectangle(cr, cell.x, cell.y, cell.width, cell.height);
        cairo_stroke(cr);
        const std::string header = panel.phase < 0 ? "The finished crane" : "Step " + sheet.pictures[i].label;
        drawText(cr, fonts, header.c_str(), false, "Bold", 11, cell.x + padding, cell.y + padding - 1, 0, 0.0);

        const SheetPicture& p = sheet.pictures[i];
        cairo_surface_t* surface = surfaceOf(sheet.pixelsOf[i], p.width, p.height);
        cairo_save(cr);
        cairo_translate(cr, points(p.x, sheet.dpi), points(p.y, sheet.dpi));
        cairo_scale(cr, 72.0 / sheet.dpi, 72.0 / sheet.dpi);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface);
        if (panel.phase >= 0)
            drawSymbols(cr, *sheet.symbolsOf[i], cell, {points(p.x, sheet.dpi), points(p.y, sheet.dpi),
                                                         points(p.width, sheet.dpi), points(p.height, sheet.dpi)},
                        sheet.dpi);
        std::string caption = "The finished crane, drawn larger: compare yours with it.";
        if (panel.phase >= 0) {
            const FoldPhase& phase = foldPhases[panel.phase];
            caption = phase.view.seen != nullptr ? std::string(phase.view.seen) + " " + phase.caption : phase.caption;
        }
        drawText(cr, fonts, caption.c_str(), false, "", captionSize, cell.x + padding,
                 cell.y + cell.height - padding - captionHeight + 3, cell.width - 2 * padding, 0.0);
    }
}

cairo_status_t writeToStream(void* closure, const unsigned char* data, unsigned int length)
{
    FILE* stream = static_cast<FILE*>(closure);
    return std::fwrite(data, 1, length, stream) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

bool writePdf(const std::string& path, PangoFontMap* fonts, const SheetContent& sheet, std::string& error)
{
    OutputFile out;
    if (!openOutputFile(out, path, error))
        return false;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(writeToStream, out.stream, sheet.paper.width, sheet.paper.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT, subject);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ambrel-export");
    cairo_t* cr = cairo_create(surface);
    for (int page = 1; page <= sheetPages; ++page) {
        drawPage(cr, fonts, sheet, page);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        const int reason = outputWriteError(out);
        abandonOutputFile(out);
        error = "cannot write " + path + ": " +
                (status == CAIRO_STATUS_WRITE_ERROR && reason != 0 ? std::strerror(reason)
                                                                   : cairo_status_to_string(status));
        return false;
    }
    return commitOutputFile(out, error);
}

// The pages side by side, a grey strip between them.
bool writeSheetPng(const std::string& path, PangoFontMap* fonts, const SheetContent& sheet, std::string& error)
{
    const int pageWidth = pixels(sheet.paper.width, sheet.dpi);
    const int between = pixels(pageGap, sheet.dpi);
    const int width = sheetPages * pageWidth + (sheetPages - 1) * between;
    const int height = pixels(sheet.paper.height, sheet.dpi);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    cairo_paint(cr);
    for (int page = 1; page <= sheetPages; ++page) {
        cairo_save(cr);
        cairo_translate(cr, (page - 1) * (pageWidth + between), 0);
        cairo_rectangle(cr, 0, 0, pageWidth, height);
        cairo_clip(cr);
        cairo_scale(cr, sheet.dpi / 72.0, sheet.dpi / 72.0);
        drawPage(cr, fonts, sheet, page);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = path + ": " + cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const uint32_t* from =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        unsigned char* to = &rgb[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
        for (int x = 0; x < width; ++x) {
            to[x * 3] = static_cast<unsigned char>(from[x] >> 16);
            to[x * 3 + 1] = static_cast<unsigned char>(from[x] >> 8);
            to[x * 3 + 2] = static_cast<unsigned char>(from[x]);
        }
    }
    cairo_surface_destroy(surface);
    return writePngFile(path, rgb.data(), width, height, 3, false, error);
}

bool endsWithPdf(const std::string& path)
{
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".pdf") == 0;
}

size_t roundUp(size_t bytes)
{
    return (bytes + 15) / 16 * 16;
}

} // namespace

void lengthenShortArrow(double* x, double* y, int count, double least)
{
    if (count < 2)
        return;
    const double apart = std::hypot(x[count - 1] - x[0], y[count - 1] - y[0]);
    if (apart >= least || apart < 1e-9)
        return;
    const double by = least / apart;
    for (int k = 1; k < count; ++k) {
        x[k] = x[0] + (x[k] - x[0]) * by;
        y[k] = y[0] + (y[k] - y[0]) * by;
    }
}

std::string phaseLabel(const FoldPhase& phase)
{
    std::string label = std::to_string(phase.step);
    if (phase.letter != 0)
        label += phase.letter;
    return label;
}

std::vector<SheetPicture> sheetPictures(const PaperSize& paper, int dpi)
{
    std::vector<SheetPicture> pictures;
    for (const Panel& panel : sheetPanels(paper)) {
        const Cell picture = pictureCell(panel.cell);
        const bool crane = panel.phase < 0;
        const FoldPhase* phase = crane ? nullptr : &foldPhases[panel.phase];
        const Shot shot = crane ? Shot{foldStepCount, foldSteps[foldStepCount].ticks}
                                : Shot{phase->step, phase->firstTick};
        const int x = pixels(picture.x, dpi);
        const int y = pixels(picture.y, dpi);
        pictures.push_back({crane ? "crane" : phaseLabel(*phase), panel.phase, panel.page, shot,
                            crane ? PanelView() : phase->view, x, y,
                            pixels(picture.x + picture.width, dpi) - x, pixels(picture.y + picture.height, dpi) - y});
    }
    return pictures;
}

bool exportSheet(const PaperSize& paper, int dpi, const PaperColour& colour, const JobSettings& settings,
                 std::string& error)
{
    // pango is not touched before the children are forked: it loads the
    // fonts in a thread of its own, whose locks a child would inherit held.
    if (!checkOutputFile(settings.output, error))
        return false;
    FcConfig* fontConfig = loadSheetFonts(error);
    if (fontConfig == nullptr)
        return false;
    SheetContent sheet = {paper, dpi, colour, sheetPanels(paper), sheetPictures(paper, dpi), {}, {}};
    const std::vector<SheetPicture>& pictures = sheet.pictures;
    // The pictures' pixels and symbols, shared with the processes that
    // render them.
    std::vector<size_t> offsets;
    std::vector<size_t> symbolOffsets;
    size_t bytes = 0;
    for (const SheetPicture& p : pictures) {
        offsets.push_back(bytes);
        bytes += roundUp(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
        symbolOffsets.push_back(bytes);
        bytes += roundUp(sizeof(PanelSymbols));
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        error = std::string("cannot share memory for the sheet's pictures: ") + std::strerror(errno);
        FcConfigDestroy(fontConfig);
        return false;
    }
    uint8_t* shared = static_cast<uint8_t*>(memory);
    const int count = static_cast<int>(pictures.size());
    const ProgressStyle progress = progressStyle(settings.quiet, "pictures");
    const int workers = workerCount(settings, count);
    const bool rendered = runWorkers(
        count, workers, workers,
        [&](int, int first, int end, std::string& workError) {
            if (!openFrameRenderer(true, workError))
                return false;
            Look look;
            look.text = false;
            look.background = Background::white;
            look.edge = true;
            look.colour = colour;
            Picture picture;
            bool done = true;
            for (int i = first; done && i < end; ++i) {
                const SheetPicture& p = pictures[static_cast<size_t>(i)];
                // A panel seen closer is rendered larger and cut down to
                // its symbols' part.
                look.width = p.width * p.view.zoom;
                look.height = p.height * p.view.zoom;
                look.yaw = p.view.yaw;
                look.pitch = p.view.pitch;
                // The phases at the sheet's one scale; the crane at its own.
                look.framing = p.phase < 0 ? Framing::pose : Framing::sheet;
                done = renderShot(p.shot, look, picture, workError);
                PanelSymbols* symbols = reinterpret_cast<PanelSymbols*>(shared + symbolOffsets[static_cast<size_t>(i)]);
                *symbols = PanelSymbols();
                if (done && p.phase >= 0) {
                    const ShotView view = lastShotView();
                    done = panelSymbols(p.phase, view, *symbols, workError);
                    forgetPoses();
                }
                if (done)
                    cropPicture(picture, *symbols, p.width, p.height, shared + offsets[static_cast<size_t>(i)]);
                noteItemDone();
            }
            closeFrameRenderer();
            return done;
        },
        progress, error);
    bool ok = rendered;
    if (ok) {
        for (size_t i = 0; i < pictures.size(); ++i) {
            sheet.pixelsOf.push_back(shared + offsets[i]);
            sheet.symbolsOf.push_back(reinterpret_cast<const PanelSymbols*>(shared + symbolOffsets[i]));
        }
        PangoFontMap* fonts = sheetFontMap(fontConfig);
        ok = endsWithPdf(settings.output) ? writePdf(settings.output, fonts, sheet, error)
                                          : writeSheetPng(settings.output, fonts, sheet, error);
        g_object_unref(fonts);
    }
    FcConfigDestroy(fontConfig);
    munmap(memory, bytes);
    return ok;
}
