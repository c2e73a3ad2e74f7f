// The one face of the sheet and of the animations' caption bar, Liberation
// Sans, from a fontconfig configuration of the exporter's own, and text set
// in it with pango.
#pragma once

#include <pango/pangocairo.h>

#include <fontconfig/fontconfig.h>

#include <string>

const char fontFamily[] = "Liberation Sans";

// A fontconfig configuration of the exporter's own that holds the face
// (regular and bold) and nothing else, so that no alias, no other installed
// font and no stale cache can stand in for it; nullptr with the reason
// when the face is missing. It takes fontconfig alone, which starts no
// thread, so it is made before the workers are forked.
FcConfig* loadSheetFonts(std::string& error);

// A pango font map over that configuration (it keeps the configuration
// referenced; pango loads fonts in a thread of its own, so this is made
// only where no fork follows).
PangoFontMap* sheetFontMap(FcConfig* config);

// Text at (x, y) in points, wrapped to `width` (0: no wrapping).
void drawText(cairo_t* cr, PangoFontMap* fonts, const char* text, bool markup, const char* style, double size, double x,
              double y, double width, double grey);
