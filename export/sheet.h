// The lesson sheet: a folding diagram on two pages, drawn with cairo and
// pango. The first page starts with the title and a key to the symbols;
// then every phase of every step has a panel with the paper before that
// phase, the symbols of its fold (read from the fold's motion) and a
// sentence on what to do, and the last panel shows the finished crane. As a
// PDF (vector text and symbols, pictures at 300 dpi) or as one PNG picture
// of the two pages side by side.
//
// By job: sheet_layout (the grid and where each picture lies), sheet_symbols
// (the symbols projected onto a panel's picture and cut with it),
// sheet_drawing (the symbols drawn), sheet_key (the title and the key),
// sheet_writers (the pages, the PDF and the PNG) and sheet.cpp (the job:
// the pictures rendered in the rendering processes, then written).
#pragma once

#include "export/export_jobs.h"
#include "lesson/phase_table.h"

#include <cstdint>
#include <string>
#include <vector>

struct PaperSize {
    const char* name;
    double width; // points (1/72 inch)
    double height;
    bool large = false; // a phase on each half page
};

const PaperSize paperA4 = {"A4", 595.2756, 841.8898};
const PaperSize paperLetter = {"Letter", 612.0, 792.0};

// The number of pages of the sheet on `paper`.
int sheetPageCount(const PaperSize& paper);

// The finished crane, turned three-quarters so that both wings, the neck
// and the tail show.
inline constexpr PanelView craneView = {60, 30, 1, nullptr};

// A picture on the sheet, in pixels at the pictures' resolution, from its
// page's top-left corner.
struct SheetPicture {
    std::string label; // the panel's: "1", "3a", ..., "crane"
    int phase;         // into foldPhases; -1 for the finished crane
    int page;          // from 1
    Shot shot;
    PanelView view; // as the phase table gives it
    int x, y, width, height;
};

// Where the pictures lie on the pages of `paper` at `dpi`.
std::vector<SheetPicture> sheetPictures(const PaperSize& paper, int dpi);

// Whether a panel sees the model from another side than the lesson's
// front view: the view-changes sign stands in its top right corner.
inline bool seenTurned(const PanelView& view)
{
    return view.yaw != 0 || view.pitch != 0;
}

// The label of a phase's panel: its step and, in a step of several phases,
// its letter ("5b").
std::string phaseLabel(const FoldPhase& phase);

// The shortest arrow on the sheet, in points between its ends: a corner
// that moves only a little still gets an arrow whose head and tail can be
// told apart.
const double leastArrowLength = 24.0;

// An arrow of `count` points on the page, stretched about its start (the
// moving corner's first place) until its ends lie `least` apart, keeping
// its shape; a longer one stays as it is.
void lengthenShortArrow(double* x, double* y, int count, double least);

struct PanelSymbols;

// Panel `index` of `pictures` rendered in this process (its frame renderer
// open): its picture (`width` x `height` RGBA, bottom row first) into
// `pixels` and its symbols, in the picture's pixels, into `symbols`; none
// for the finished crane.
//
// The panels of a step share a scale, the largest at which the paper and
// the symbols of each of them fit its part but for the margin. A panel
// seen otherwise (turned, or closer: its caption says so) has a scale of
// its own, its view's zoom times the step's as far as its own paper and
// symbols fit. The finished crane is fitted on its own.
bool renderSheetPanel(const std::vector<SheetPicture>& pictures, int index, const PaperColour& colour, int dpi,
                      uint8_t* pixels, PanelSymbols& symbols, std::string& error);

// The sheet as FILE.pdf or FILE.png (by the output's name); `dpi` is the
// pictures' resolution (300 for a PDF).
bool exportSheet(const PaperSize& paper, int dpi, const PaperColour& colour, const JobSettings& settings,
                 std::string& error);
