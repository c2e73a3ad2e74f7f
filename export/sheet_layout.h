// Where everything lies on the sheet's pages, in points (1/72 inch): a grid
// of 2 columns, 4 rows on the first page and 3 on the others, the first
// row of the first page the title's and the key's, then a panel for each
// phase in reading order, the panels of one step on one page (a step that
// does not fit where the last ends starts the next page), and the finished
// crane's, as wide as the page's columns and two rows tall. A large sheet
// has one column of two rows on every page: a phase on each half page.
#pragma once

#include "export/sheet.h"

#include <vector>

// Inside a panel: its padding, and its caption's height and text size.
const double panelPadding = 6.0;
const double captionHeight = 34.0;
const double captionSize = 8.4;
// Between a picture's paper and symbols and the edges of its part.
const double pictureMargin = 7.0;
// Between the fold lines of two layers on one hinge, drawn side by side.
const double linesApart = 5.0;
// Between the pages of a PNG sheet.
const double pageGap = 18.0;

struct SheetCell {
    double x, y, width, height;
};

struct SheetPanel {
    int phase; // -1: the finished crane
    int page;  // from 1
    SheetCell cell;
};

// The title's and the key's part of the first page.
SheetCell titleCell(const PaperSize& paper);

// The part of a panel's cell that its picture takes: under the header,
// above the caption.
SheetCell pictureCell(const SheetCell& cell);

// The panels in reading order: the phases, then the crane, row by row
// from the second row of the first page.
std::vector<SheetPanel> sheetPanels(const PaperSize& paper);

// Points as pixels at `dpi`, rounded; pixels as points.
int toPixels(double points, int dpi);
double toPoints(double pixels, int dpi);
