#include "export/sheet_layout.h"

#include "lesson/step_table.h"

#include <algorithm>
#include <cmath>

namespace {

const double sideMargin = 36.0;
const double topMargin = 24.0;
const double bottomMargin = 22.0;
const double gap = 8.0;
const double headerHeight = 15.0;
// The finished crane's panel: as wide as the page's columns, two rows tall.
const int craneRows = 2;

int columnsOf(const PaperSize& paper)
{
    return paper.large ? 1 : 2;
}

// The rows of a page: the first page's first row is the title's and the
// key's.
int rowsOf(const PaperSize& paper, int page)
{
    return paper.large ? 2 : page == 1 ? 4 : 3;
}

// Slot (`row`, `column`) of the grid of `page`, `span` columns wide and
// `tall` rows tall.
SheetCell slotCell(const PaperSize& paper, int page, int row, int column, int span, int tall)
{
    const int columns = columnsOf(paper);
    const int rows = rowsOf(paper, page);
    const double width = (paper.width - 2 * sideMargin - (columns - 1) * gap) / columns;
    const double height = (paper.height - topMargin - bottomMargin - (rows - 1) * gap) / rows;
    return {sideMargin + column * (width + gap), topMargin + row * (height + gap), span * width + (span - 1) * gap,
            tall * height + (tall - 1) * gap};
}

} // namespace

SheetCell pictureCell(const SheetCell& cell)
{
    return {cell.x + panelPadding, cell.y + panelPadding + headerHeight, cell.width - 2 * panelPadding,
            cell.height - 2 * panelPadding - headerHeight - captionHeight};
}

SheetCell titleCell(const PaperSize& paper)
{
    return slotCell(paper, 1, 0, 0, columnsOf(paper), 1);
}

std::vector<SheetPanel> sheetPanels(const PaperSize& paper)
{
    std::vector<SheetPanel> panels;
    const int columns = columnsOf(paper);
    int page = 1;
    int slot = columns; // on the page; the first page's first row is the title's
    auto nextPage = [&] {
        ++page;
        slot = 0;
    };
    for (int i = 0; i < foldPhaseCount; ++i) {
        // A step's first phase starts the next page where the step's
        // phases do not all fit on this one but would on a page of their
        // own.
        if (i == 0 || foldPhases[i - 1].step != foldPhases[i].step) {
            int phases = 0;
            while (i + phases < foldPhaseCount && foldPhases[i + phases].step == foldPhases[i].step)
                ++phases;
            if (slot + phases > columns * rowsOf(paper, page) && phases <= columns * rowsOf(paper, page + 1))
                nextPage();
        }
        if (slot >= columns * rowsOf(paper, page))
            nextPage();
        panels.push_back({i, page, slotCell(paper, page, slot / columns, slot % columns, 1, 1)});
        ++slot;
    }
    // The crane from the next row, on this page if two rows are left.
    const int row = (slot + columns - 1) / columns;
    if (row + craneRows > rowsOf(paper, page))
        nextPage();
    panels.push_back({-1, page, slotCell(paper, page, slot == 0 ? 0 : row, 0, columns, craneRows)});
    return panels;
}

int sheetPageCount(const PaperSize& paper)
{
    int pages = 0;
    for (const SheetPanel& panel : sheetPanels(paper))
        pages = std::max(pages, panel.page);
    return pages;
}

int toPixels(double points, int dpi)
{
    return static_cast<int>(std::lround(points * dpi / 72.0));
}

double toPoints(double pixels, int dpi)
{
    return pixels * 72.0 / dpi;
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
    for (const SheetPanel& panel : sheetPanels(paper)) {
        const SheetCell picture = pictureCell(panel.cell);
        const bool crane = panel.phase < 0;
        const FoldPhase* phase = crane ? nullptr : &foldPhases[panel.phase];
        const Shot shot =
            crane ? Shot{foldStepCount, foldSteps[foldStepCount].ticks} : Shot{phase->step, phase->firstTick};
        const int x = toPixels(picture.x, dpi);
        const int y = toPixels(picture.y, dpi);
        pictures.push_back({crane ? "crane" : phaseLabel(*phase), panel.phase, panel.page, shot,
                            crane ? craneView : phase->view, x, y, toPixels(picture.x + picture.width, dpi) - x,
                            toPixels(picture.y + picture.height, dpi) - y});
    }
    return pictures;
}
