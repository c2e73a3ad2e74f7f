/*
 * Draws the first row of the first page: the title, an introduction and a key laid out in three
 * columns. The key comes from one table, keyEntries, in which each entry pairs its words with a
 * function that draws its sample and with a record of the symbols that sample stands for.
 * drawTitleAndKey goes through the table twice, first counting the entries that apply to the paper
 * so that the row height is known, then drawing them. keyShows searches the same table to tell
 * whether the key explains a given combination of symbols.
 */
#include "export/sheet_key.h"

#include "export/sheet_drawing.h"
#include "export/sheet_layout.h"

#include <algorithm>
#include <string>

// A const at namespace scope is local to its file by default; the extern declarations in the
// header, seen first, let other files link to this and the subject.
const char sheetTitle[] = "Folding a paper crane";
const char sheetSubject[] = "A folding diagram of the paper crane, in the nine steps of the Ambrel lesson";

namespace {

const char introduction[] =
    "Each panel shows your paper before one fold. Do what its caption says, following the lines and arrows, "
    "and your paper will look like the next panel. The panels of a step are drawn at one scale, larger as the "
    "model gets smaller, and a panel seen closer says so. In Ambrel, "
    "the step's number key plays the fold.";

// A sample of a symbol in a box of `w` x `h` points at (x, y).
using SampleDrawing = void (*)(cairo_t* cr, double x, double y, double w, double h, const PaperColour& colour);

// An arch from (x0, y) to (x1, y) standing `rise` above them.
void sampleArch(double x0, double x1, double y, double rise, double (&px)[mostPathPoints], double (&py)[mostPathPoints],
                int& count)
{
    // Must not exceed mostPathPoints, the size of the callers' arrays.
    count = 16;
    for (int k = 0; k < count; ++k) {
        // Dividing by count - 1 makes t run from 0 to exactly 1, so the last point lands on x1.
        const double t = k / double(count - 1);
        px[k] = x0 + (x1 - x0) * t;
        // 4t(1 - t) is 0 at both ends and 1 halfway. It is subtracted because y grows downwards.
        // With 16 points the middle falls between k = 7 and k = 8, which reach 224/225 of the
        // rise.
        py[k] = y - rise * 4 * t * (1 - t);
    }
}

// The arch runs left to right, with its feet at 85% of the box's height and its top near 10%.
void sampleArrow(cairo_t* cr, double x, double y, double w, double h, int arrow)
{
    double px[mostPathPoints], py[mostPathPoints];
    int count = 0;
    sampleArch(x + w * 0.15, x + w * 0.9, y + h * 0.85, h * 0.75, px, py, count);
    strokeArrow(cr, px, py, count, arrow);
}

// A fold line across the whole sample, so that its dashes (and dots) show
// over its length, and the arrow of its fold over it from below.
void sampleFold(cairo_t* cr, double x, double y, double w, double h, int line, int arrow)
{
    strokeFoldLine(cr, x, y + h * 0.55, x + w, y + h * 0.55, line);
    double px[mostPathPoints], py[mostPathPoints];
    const int count = 16;
    for (int k = 0; k < count; ++k) {
        const double t = k / double(count - 1);
        // Goes from 30% to 70% of the width while bowing left by up to 12% of it: halfway it is at
        // 0.5 - 0.12 = 0.38 of the width.
        px[k] = x + w * (0.3 + 0.4 * t) - w * 0.12 * 4 * t * (1 - t);
        // Starts a tenth of the height below the box and ends a tenth above it, so the arrow
        // crosses the fold line at 0.55 with room on both sides.
        py[k] = y + h * (1.1 - 1.2 * t);
    }
    strokeArrow(cr, px, py, count, arrow);
}

// A swatch of one side of the paper.
void sampleSide(cairo_t* cr, double x, double y, double w, double h, double r, double g, double b)
{
    cairo_rectangle(cr, x + w * 0.25, y + h * 0.1, w * 0.5, h * 0.8);
    cairo_set_source_rgb(cr, r, g, b);
    // Keeps the rectangle as the current path; a plain fill would clear it and leave the stroke
    // below nothing to outline.
    cairo_fill_preserve(cr);
    setBlack(cr);
    cairo_set_line_width(cr, 0.4);
    cairo_stroke(cr);
}

// No line or no arrow in an entry's sample.
const int none = -1;

// The entries fill the key row by row in table order. keyShows sees only the fields after
// `coloured`, not what `draw` does, so they must be changed together with the drawing function.
const struct KeyEntry {
    const char* words;
    SampleDrawing draw;
    bool coloured;            // only on two-coloured paper
    int line;                 // the LineStyle its sample shows, or none
    int arrow;                // the ArrowStyle its sample shows, or none
    bool turnOver;            // its sample is the turn-over sign
    bool viewChanges = false; // its sample is the view-changes sign
} keyEntries[] = {
    {"valley fold: fold towards you",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         sampleFold(cr, x, y, w, h, valleyLine, valleyArrow);
     },
     false, valleyLine, valleyArrow, false},
    {"mountain fold: fold away from you",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         sampleFold(cr, x, y, w, h, mountainLine, mountainArrow);
     },
     false, mountainLine, mountainArrow, false},
    {"fold and unfold: fold, then open it again",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         sampleArrow(cr, x, y, w, h, outAndBackArrow);
     },
     false, none, outAndBackArrow, false},
    {"unfold: open a fold",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         sampleArrow(cr, x, y, w, h, unfoldArrow);
     },
     false, none, unfoldArrow, false},
    {"crease: a fold made before",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         strokeFoldLine(cr, x + w * 0.1, y + h * 0.5, x + w * 0.9, y + h * 0.5, creaseLine);
     },
     false, creaseLine, none, false},
    {"turn over: turn the paper over",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         // Centres a square of 1.2 times the box's height on the box: in a box of 46 x 12 it is
         // 14.4 wide, starts 15.8 in and stands 1.2 out above and below. The rotate and
         // view-changes samples are placed the same way with larger factors.
         drawTurnOver(cr, x + (w - h * 1.2) / 2, y - h * 0.1, h * 1.2);
     },
     false, none, none, true},
    {"rotate: turn the paper on the table, as the arrow goes round",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         drawRotate(cr, x + (w - h * 1.4) / 2, y - h * 0.2, h * 1.4, false);
     },
     false, none, rotateArrow, false},
    {"view changes: the model seen from another side",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         drawEye(cr, x + (w - h * 1.6) / 2, y - h * 0.3, h * 1.6);
     },
     false, none, none, false, true},
    {"squash: open a flap and press it flat",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         strokeFoldLine(cr, x + w * 0.3, y + h * 0.05, x + w * 0.3, y + h, valleyLine);
         drawPushArrow(cr, x + w * 0.85, y + h * 0.5, 1, 0);
     },
     false, valleyLine, squashArrow, false},
    {"press flat: press the layers flat",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         drawPressFlat(cr, x + w * 0.5, y + h * 0.5, h * 1.3);
     },
     false, none, pressFlatArrow, false},
    {"petal fold: lift a point, fold its sides in",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         strokeFoldLine(cr, x + w * 0.5, y + h, x + w * 0.2, y + h * 0.1, valleyLine);
         strokeFoldLine(cr, x + w * 0.5, y + h, x + w * 0.8, y + h * 0.1, valleyLine);
         const double px[] = {x + w * 0.5, x + w * 0.44, x + w * 0.5};
         const double py[] = {y + h, y + h * 0.55, y + h * 0.05};
         strokeArrow(cr, px, py, 3, valleyArrow);
     },
     false, valleyLine, valleyArrow, false},
    {"reverse fold: fold a point in between its layers",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         strokeFoldLine(cr, x + w * 0.3, y + h, x + w * 0.7, y + h * 0.1, mountainLine);
         double px[mostPathPoints], py[mostPathPoints];
         int count = 0;
         // The arch is given its right end first, so the arrow runs from right to left.
         sampleArch(x + w * 0.85, x + w * 0.1, y + h * 0.9, h * 0.6, px, py, count);
         strokeArrow(cr, px, py, count, reverseFoldArrow);
     },
     false, mountainLine, reverseFoldArrow, false},
    {"the coloured side of the paper",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour& colour) {
         // Colour components are 0 to 255 here, while cairo takes 0 to 1.
         sampleSide(cr, x, y, w, h, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
     },
     true, none, none, false},
    {"the white side of the paper",
     [](cairo_t* cr, double x, double y, double w, double h, const PaperColour&) {
         sampleSide(cr, x, y, w, h, 1, 1, 1);
     },
     true, none, none, false},
};

} // namespace

// Each symbol is looked up on its own, so different entries may answer for them: a valley line
// with an out-and-back arrow is shown though no single entry has both. `coloured` is not
// consulted, which is harmless to the answer while those entries record no symbols.
bool keyShows(int line, int arrow, bool turnOver, bool viewChanges)
{
    // A symbol that is not asked for counts as shown from the start.
    bool lineShown = line == none, arrowShown = arrow == none, turnOverShown = !turnOver, viewShown = !viewChanges;
    for (const KeyEntry& entry : keyEntries) {
        lineShown = lineShown || entry.line == line;
        arrowShown = arrowShown || entry.arrow == arrow;
        turnOverShown = turnOverShown || entry.turnOver;
        viewShown = viewShown || entry.viewChanges;
    }
    return lineShown && arrowShown && turnOverShown && viewShown;
}

// The vertical offsets are fixed and the text is not measured: the introduction, starting 30
// points down, has 42 points before the key's heading at 72.
void drawTitleAndKey(cairo_t* cr, PangoFontMap* fonts, const PaperSize& paper, const PaperColour& colour)
{
    const SheetCell band = titleCell(paper);
    drawText(cr, fonts, sheetTitle, false, "Bold", 22, band.x, band.y, 0, 0.0);
    const std::string words =
        std::string(introduction) +
        (colour.twoSided ? " Start with a square of paper, its white side up: the coloured side ends outside the crane."
                         : "");
    drawText(cr, fonts, words.c_str(), false, "", 9.0, band.x, band.y + 30, band.width, 0.15);
    const double keyTop = band.y + 72;
    drawText(cr, fonts, "Key to the symbols", false, "Bold", 9.5, band.x, keyTop, 0, 0.0);
    const double entryWidth = band.width / 3;
    int shown = 0;
    for (const KeyEntry& entry : keyEntries)
        shown += !entry.coloured || colour.twoSided;
    // Adding 2 before dividing rounds the rows up: 12 entries take 4 rows, 14 take 5. The 16
    // points are the heading's.
    const double entryHeight = (band.y + band.height - keyTop - 16) / ((shown + 2) / 3);
    // 16 mm: long enough to tell the dashes of a valley fold from the
    // dashes and dots of a mountain fold.
    const double sampleWidth = 46;
    // Samples stay at 12 points in tall rows and shrink in tight ones, to keep 4 points between
    // rows.
    const double sampleHeight = std::min(12.0, entryHeight - 4);
    int k = 0;
    for (const KeyEntry& entry : keyEntries) {
        // Must skip just what the count above left out, or the rows would not match the height
        // worked out for them.
        if (entry.coloured && !colour.twoSided)
            continue;
        // k counts the entries drawn, not table positions, so a skipped entry leaves no hole. k =
        // 4 gives column 1 of row 1, both from 0.
        const double x = band.x + (k % 3) * entryWidth;
        const double y = keyTop + 16 + (k / 3) * entryHeight;
        entry.draw(cr, x, y + (entryHeight - sampleHeight) / 2 - 1, sampleWidth, sampleHeight, colour);
        // The words start 6 points after the sample and wrap 4 points short of the next column.
        drawText(cr, fonts, entry.words, false, "", 8.0, x + sampleWidth + 6, y, entryWidth - sampleWidth - 10, 0.0);
        ++k;
    }
}
