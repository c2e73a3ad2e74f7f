// The diagram symbols drawn with cairo, in points: fold lines (valley,
// mountain, crease), movement arrows with their heads, the press-flat and
// turn-over signs, and a panel's symbols over its picture. The key draws
// its samples with the same strokes.
#pragma once

#include "export/sheet_symbols.h"

#include <cairo.h>

struct SheetCell;

void setBlack(cairo_t* cr);

// A fold line from (x0, y0) to (x1, y1) in `style` (LineStyle).
void strokeFoldLine(cairo_t* cr, double x0, double y0, double x1, double y1, int style);

// The hollow, broad push arrow of a squash, its tip at (x, y), pointing
// along (dx, dy).
void drawPushArrow(cairo_t* cr, double x, double y, double dx, double dy);
// Its length in points, from its tip back.
const double pushArrowLength = 17.0;

// The press-flat sign: a bar and two filled heads pressing onto it from
// either side, centred on (x, y), `size` points tall.
void drawPressFlat(cairo_t* cr, double x, double y, double size);

// An arrow along the `count` points in `style` (ArrowStyle), its heads
// as the style has them.
// The break in a reverse fold's arrow, in points.
const double reverseBreak = 6.0;
void strokeArrow(cairo_t* cr, const double* x, const double* y, int count, int style);

// The size in points of the turn-over and rotate signs in a panel's top
// right corner.
const double cornerSignSize = 30.0;

// The rotate sign: an arrow most of the way round a circle about its
// centre, clockwise or against the clock as the model turns, in a box of
// `size` points whose top-left corner is (x, y).
void drawRotate(cairo_t* cr, double x, double y, double size, bool clockwise);

// The view-changes sign: an eye, in a box of `size` points whose top-left
// corner is (x, y), for a panel that sees the model from another side.
void drawEye(cairo_t* cr, double x, double y, double size);

// The turn-over sign: an arrow that loops over itself (a prolate
// cycloid's one loop), in a box of `size` points whose top-left corner is
// (x, y).
void drawTurnOver(cairo_t* cr, double x, double y, double size);

// A panel's symbols over its picture (`picture`, in points; the symbols
// in its pixels at `dpi`), clipped to the panel's `cell`.
void drawSymbols(cairo_t* cr, const PanelSymbols& symbols, const SheetCell& cell, const SheetCell& picture, int dpi);
