// The diagram symbols of a panel as the rendering processes hand them to
// the parent that draws the sheet: plain data (fixed arrays, for the memory
// they share), in pixels of the panel's picture from its top-left corner;
// projected from the fold's motion (fold_symbols.h) onto the picture just
// rendered, and cut with the picture to its part.
#pragma once

#include "export/fold_symbols.h"
#include "export/frame_render.h"
#include "export/picture.h"

#include <cstdint>
#include <string>

// The most fold lines and arrows a panel holds, and the most points of an
// arrow's path (a longer path is sampled evenly).
const int mostLines = 8;
const int mostArrows = 4;
const int mostPathPoints = 48;

enum LineStyle : int { valleyLine, mountainLine, creaseLine };
// A squash's arrow runs along the moving point's path with the hollow push
// arrow at its start; press flat is a sign of its own where the point ends.
// A turn of the model in its plane is the rotate sign beside the picture,
// in the sense of the corner's path. A reverse fold's arrow arches from
// the point it folds round the pivot to where the point ends, its line
// broken where it goes in between the layers.
enum ArrowStyle : int {
    valleyArrow,
    mountainArrow,
    outAndBackArrow,
    unfoldArrow,
    squashArrow,
    pressFlatArrow,
    rotateArrow,
    reverseFoldArrow
};

// Whether the sheet's key (sheet_key.cpp) has a sample of the fold line
// `line` (a LineStyle), of the arrow `arrow` (an ArrowStyle) and, if asked,
// of the turn-over and the view-changes signs; -1 for no line or no arrow.
bool keyShows(int line, int arrow, bool turnOver, bool viewChanges = false);

struct SymbolLine {
    float x0, y0, x1, y1;
    int style;
};

struct SymbolArrow {
    int count;
    int style;
    float x[mostPathPoints], y[mostPathPoints];
};

struct PanelSymbols {
    int lines;
    int arrows;
    bool turnOver;
    SymbolLine line[mostLines];
    SymbolArrow arrow[mostArrows];
};

// The symbols of panel `phaseIndex` on the picture just rendered (seen as
// `view`): its own, and the creases that the phases before it in its step
// and the step before left on the paper.
bool panelSymbols(int phaseIndex, const ShotView& view, PanelSymbols& symbols, std::string& error);

// A fold line of another style on the same hinge as one before it (a front
// layer's valley fold and the back layer's mountain fold, within half of
// `beside` pixels of it) is moved `beside` pixels off it, below it on the
// picture or to its right, so that both patterns read.
void separateLines(PanelSymbols& symbols, double beside);

// Two layers folded opposite ways about one hinge whose corners start
// from one point on the picture (the wings seen from the front: one folds
// towards the viewer, the other away) get arrows that cross each other and
// the paper between. Each such pair of arrows is drawn round the outside
// of the paper in `picture` instead, each on the side it arches to, `gap`
// pixels clear of the paper's box: from its corner out and round to where
// the corner goes, its head stopping at the paper's edge and pointing in.
void routeAroundPaper(const Picture& picture, PanelSymbols& symbols, double gap);

// Whether there is paper (a pixel not the white background) in `picture`
// (bottom row first) at (x, y) from its top-left corner or `within`
// pixels of it.
bool nearPaper(const Picture& picture, double x, double y, double within);

// The box of what a panel's picture shows, in its pixels from the top-left
// corner: the paper drawn (every pixel not the white background) and the
// symbols.
struct ContentBox {
    double x0, x1, y0, y1;
};
ContentBox contentBox(const Picture& picture, const PanelSymbols& symbols);

// The part of `picture` (bottom row first) that is `width` x `height`
// pixels and centred on its content box, as far as the picture reaches,
// copied to `into`; the symbols moved with it. A picture of that size is
// copied whole.
void cropPicture(const Picture& picture, PanelSymbols& symbols, int width, int height, uint8_t* into);
