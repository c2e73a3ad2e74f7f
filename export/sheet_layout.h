// Where everything lies on the sheet's pages, in points (1/72 inch): a grid
// of 3 columns and 4 rows on each page, the first row of the first page
// the title's and the key's, then a panel for each phase in reading order
// and the finished crane's across two columns.
#pragma once

#include "export/sheet.h"

#include <vector>

const int sheetColumns = 3;
// Inside a panel: its padding, and its caption's height and text size.
const double panelPadding = 6.0;
const double captionHeight = 46.0;
const double captionSize = 8.4;
// Between the pages of a PNG sheet.
const double pageGap = 18.0;

struct SheetCell {
    double x, y, width, height;
};

struct SheetPanel {
    int phase;  // -1: the finished crane
    int page;   // 1 or 2
    SheetCell cell;
};

// Slot (`row`, `column`) of the grid on a page, `span` columns wide.
SheetCell slotCell(const PaperSize& paper, int row, int column, int span);

// The panels in reading order: the phases, then the crane, row by row
// from the second row of the first page.
std::vector<SheetPanel> sheetPanels(const PaperSize& paper);

// Points as pixels at `dpi`, rounded; pixels as points.
int toPixels(double points, int dpi);
double toPoints(double pixels, int dpi);
