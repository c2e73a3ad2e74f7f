// The head of the sheet: its title, the introduction and the key to the
// symbols (a sample of each beside its words), in the first row of the
// first page.
#pragma once

#include "export/sheet.h"
#include "export/sheet_fonts.h"

#include <cairo.h>

// The sheet's title (also the PDF's) and the PDF's subject.
extern const char sheetTitle[];
extern const char sheetSubject[];

void drawTitleAndKey(cairo_t* cr, PangoFontMap* fonts, const PaperSize& paper, const PaperColour& colour);
