// The lesson sheet: one page with a title and the nine steps in a 3 x 3
// grid, drawn with cairo and pango, as a PDF (vector text, pictures at
// 300 dpi) or as one PNG picture of the page.
#pragma once

#include "export/export_jobs.h"

#include <string>
#include <vector>

struct PaperSize {
    const char* name;
    double width;   // points (1/72 inch)
    double height;
};

const PaperSize paperA4 = {"A4", 595.2756, 841.8898};
const PaperSize paperLetter = {"Letter", 612.0, 792.0};

// A picture on the sheet, in pixels at the pictures' resolution, from the
// page's top-left corner.
struct SheetPicture {
    int step;       // the step whose panel it is in
    bool before;    // the small picture of the pose before the step
    Shot shot;
    int x, y, width, height;
};

// Where the pictures lie on a page of `paper` at `dpi`.
std::vector<SheetPicture> sheetPictures(const PaperSize& paper, int dpi);

// The sheet as FILE.pdf or FILE.png (by the output's name); `dpi` is the
// pictures' resolution (300 for a PDF).
bool exportSheet(const PaperSize& paper, int dpi, const JobSettings& settings, std::string& error);
