#include "export/sheet_drawing.h"

#include "export/sheet_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// The symbols' line weights and sizes, in points: they print on any printer.
const double symbolWidth = 0.9;
const double creaseWidth = 0.4;
const double headLength = 5.5;
const double headWidth = 4.6;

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

// An arrow head with its tip at (x, y), pointing along (dx, dy): filled,
// hollow, or hollow on one side only (the mountain fold's).
enum Head { filledHead, hollowHead, halfHead };

void drawArrowHead(cairo_t* cr, double x, double y, double dx, double dy, Head head)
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

// The direction the path has over its last head's length, from its end
// backwards (or from its start, forwards).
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

} // namespace

void setBlack(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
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

void drawPushArrow(cairo_t* cr, double x, double y, double dx, double dy)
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

void drawPressFlat(cairo_t* cr, double x, double y, double size)
{
    const double s = size / 22.0;
    cairo_save(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    setBlack(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 1.4 * s);
    cairo_move_to(cr, x - 8 * s, y);
    cairo_line_to(cr, x + 8 * s, y);
    cairo_stroke(cr);
    for (const double side : {-1.0, 1.0}) {
        // A filled head pressing onto the bar, on a short stem.
        cairo_set_line_width(cr, symbolWidth);
        cairo_move_to(cr, x, y + side * 11 * s);
        cairo_line_to(cr, x, y + side * 6 * s);
        cairo_stroke(cr);
        cairo_move_to(cr, x, y + side * 1.8 * s);
        cairo_line_to(cr, x - 3.5 * s, y + side * 7 * s);
        cairo_line_to(cr, x + 3.5 * s, y + side * 7 * s);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void strokeArrow(cairo_t* cr, const double* x, const double* y, int count, int style)
{
    if (count < 2)
        return;
    if (style == pressFlatArrow) {
        drawPressFlat(cr, x[count - 1], y[count - 1], 22);
        return;
    }
    cairo_save(cr);
    cairo_new_path(cr);
    // A reverse fold's line breaks for a stretch a third of the way along,
    // where it goes in between the layers.
    double run = 0, total = 0;
    for (int k = 1; k < count; ++k)
        total += std::hypot(x[k] - x[k - 1], y[k] - y[k - 1]);
    for (int k = 0; k < count; ++k) {
        if (k > 0)
            run += std::hypot(x[k] - x[k - 1], y[k] - y[k - 1]);
        const bool hidden = style == reverseFoldArrow && run > total / 3 && run < total / 3 + reverseBreak;
        if (hidden)
            cairo_new_sub_path(cr);
        else
            cairo_line_to(cr, x[k], y[k]);
    }
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setBlack(cr);
    strokeWithHalo(cr, symbolWidth);
    double dx = 0, dy = 0;
    endDirection(x, y, count, false, dx, dy);
    const Head end = style == mountainArrow ? halfHead : style == unfoldArrow ? hollowHead : filledHead;
    drawArrowHead(cr, x[count - 1], y[count - 1], dx, dy, end);
    if (style == outAndBackArrow) {
        endDirection(x, y, count, true, dx, dy);
        drawArrowHead(cr, x[0], y[0], dx, dy, hollowHead);
    }
    if (style == squashArrow) {
        endDirection(x, y, count, true, dx, dy);
        // Its tip a little off the path's start, pointing back along it.
        const double len = std::max(1e-9, std::hypot(dx, dy));
        drawPushArrow(cr, x[0] + dx / len * 2, y[0] + dy / len * 2, -dx, -dy);
    }
    cairo_restore(cr);
}

void drawRotate(cairo_t* cr, double x, double y, double size, bool clockwise)
{
    // Most of a circle, open at the top, its head on the side it turns to.
    const int count = 40;
    double px[count], py[count];
    const double r = size * 0.42;
    for (int k = 0; k < count; ++k) {
        const double t = (clockwise ? 1 : -1) * (-0.38 * M_PI + 1.6 * M_PI * k / (count - 1));
        px[k] = x + size / 2 + r * std::sin(t);
        py[k] = y + size / 2 - r * std::cos(t);
    }
    strokeArrow(cr, px, py, count, valleyArrow);
    // The centre it turns about.
    cairo_save(cr);
    setBlack(cr);
    cairo_arc(cr, x + size / 2, y + size / 2, size * 0.06, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawEye(cairo_t* cr, double x, double y, double size)
{
    const double cx = x + size / 2, cy = y + size / 2;
    const double w = size * 0.48, h = size * 0.26;
    cairo_save(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    setBlack(cr);
    cairo_set_line_width(cr, symbolWidth);
    // The lids: two arcs meeting at the corners of the eye.
    cairo_move_to(cr, cx - w, cy);
    cairo_curve_to(cr, cx - w / 2, cy - 1.6 * h, cx + w / 2, cy - 1.6 * h, cx + w, cy);
    cairo_curve_to(cr, cx + w / 2, cy + 1.6 * h, cx - w / 2, cy + 1.6 * h, cx - w, cy);
    cairo_close_path(cr);
    cairo_stroke(cr);
    // The iris and the pupil.
    cairo_arc(cr, cx, cy, h * 0.85, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, h * 0.4, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
}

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

void drawSymbols(cairo_t* cr, const PanelSymbols& symbols, const SheetCell& cell, const SheetCell& picture, int dpi)
{
    cairo_save(cr);
    cairo_rectangle(cr, cell.x, cell.y, cell.width, cell.height);
    cairo_clip(cr);
    auto x = [&](float px) { return picture.x + toPoints(px, dpi); };
    auto y = [&](float py) { return picture.y + toPoints(py, dpi); };
    // Creases under the fold lines, the arrows over them.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < symbols.lines; ++i) {
            const SymbolLine& l = symbols.line[i];
            if ((l.style == creaseLine) == (pass == 0)) {
                double ax = x(l.x0), ay = y(l.y0), bx = x(l.x1), by = y(l.y1);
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
        if (a.style == rotateArrow) {
            // The sense of the corner's path (the picture's y runs down).
            double turn = 0;
            for (int k = 2; k < a.count; ++k)
                turn += (px[k - 1] - px[k - 2]) * (py[k] - py[k - 1]) - (py[k - 1] - py[k - 2]) * (px[k] - px[k - 1]);
            drawRotate(cr, picture.x + picture.width - cornerSignSize - 2, picture.y + 2, cornerSignSize, turn > 0);
            continue;
        }
        lengthenShortArrow(px, py, a.count, leastArrowLength);
        strokeArrow(cr, px, py, a.count, a.style);
    }
    if (symbols.turnOver)
        drawTurnOver(cr, picture.x + picture.width - cornerSignSize - 2, picture.y + 2, cornerSignSize);
    cairo_restore(cr);
}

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
