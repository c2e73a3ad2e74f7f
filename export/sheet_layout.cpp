#include "export/sheet_layout.h"

#include "lesson/step_table.h"

#include <cmath>

namespace {

const int rows = 4;
const double sideMargin = 36.0;
const double topMargin = 30.0;
const double bottomMargin = 28.0;
const double gap = 8.0;
const double headerHeight = 15.0;
// The finished crane's panel spans this many columns.
const int craneColumns = 2;

// The part of a panel's cell that its picture takes: under the header,
// above the caption.
SheetCell pictureCell(const SheetCell& cell)
{
    return {cell.x + panelPadding, cell.y + panelPadding + headerHeight, cell.width - 2 * panelPadding,
            cell.height - 2 * panelPadding - headerHeight - captionHeight};
}

} // namespace

SheetCell slotCell(const PaperSize& paper, int row, int column, int span)
{
    const double width = (paper.width - 2 * sideMargin - (sheetColumns - 1) * gap) / sheetColumns;
    const double height = (paper.height - topMargin - bottomMargin - (rows - 1) * gap) / rows;
    return {sideMargin + column * (width + gap), topMargin + row * (height + gap), span * width + (span - 1) * gap,
            height};
}

std::vector<SheetPanel> sheetPanels(const PaperSize& paper)
{
    std::vector<SheetPanel> panels;
    int slot = sheetColumns; // the first row is the title's
    for (int i = 0; i <= foldPhaseCount; ++i) {
        const int span = i == foldPhaseCount ? craneColumns : 1;
        if (slot % sheetColumns + span > sheetColumns)
            slot += sheetColumns - slot % sheetColumns;
        const int page = slot / (sheetColumns * rows) + 1;
        const int inPage = slot % (sheetColumns * rows);
        panels.push_back({i == foldPhaseCount ? -1 : i, page,
                          slotCell(paper, inPage / sheetColumns, inPage % sheetColumns, span)});
        slot += span;
    }
    return panels;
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
        const Shot shot = crane ? Shot{foldStepCount, foldSteps[foldStepCount].ticks}
                                : Shot{phase->step, phase->firstTick};
        const int x = toPixels(picture.x, dpi);
        const int y = toPixels(picture.y, dpi);
        pictures.push_back({crane ? "crane" : phaseLabel(*phase), panel.phase, panel.page, shot,
                            crane ? PanelView() : phase->view, x, y,
                            toPixels(picture.x + picture.width, dpi) - x,
                            toPixels(picture.y + picture.height, dpi) - y});
    }
    return pictures;
}
