#include "export/sheet.h"

#include "export/frame_render.h"
#include "export/output_formats.h"
#include "export/shared_memory.h"
#include "export/sheet_drawing.h"
#include "export/sheet_fonts.h"
#include "export/sheet_layout.h"
#include "export/sheet_symbols.h"
#include "export/sheet_writers.h"

#include "lesson/phase_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Up to a multiple of 16: 16 stays 16 and 17 becomes 32. PanelSymbols lie behind the pixels in the
// shared block and are reached through a cast, so they need an aligned start.
size_t roundUp(size_t bytes)
{
    return (bytes + 15) / 16 * 16;
}

// Where each picture's pixels and its symbols lie in the memory the
// processes share.
struct SharedPictures {
    std::vector<size_t> pixels;
    std::vector<size_t> symbols;
    size_t bytes = 0;
};

SharedPictures sharedPicturesOf(const std::vector<SheetPicture>& pictures)
{
    SharedPictures layout;
    for (const SheetPicture& p : pictures) {
        layout.pixels.push_back(layout.bytes);
        layout.bytes += roundUp(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
        layout.symbols.push_back(layout.bytes);
        layout.bytes += roundUp(sizeof(PanelSymbols));
    }
    return layout;
}

// A rendering process's pictures [first, end), each with its symbols,
// into `shared`.
bool renderPictures(int first, int end, const std::vector<SheetPicture>& pictures, const PaperColour& colour, int dpi,
                    const SharedPictures& layout, uint8_t* shared, std::string& error)
{
    if (!openFrameRenderer(true, error))
        return false;
    bool done = true;
    for (int i = first; done && i < end; ++i) {
        PanelSymbols* symbols = reinterpret_cast<PanelSymbols*>(shared + layout.symbols[static_cast<size_t>(i)]);
        done =
            renderSheetPanel(pictures, i, colour, dpi, shared + layout.pixels[static_cast<size_t>(i)], *symbols, error);
        noteItemDone();
    }
    closeFrameRenderer();
    return done;
}

} // namespace

bool renderSheetPanel(const std::vector<SheetPicture>& pictures, int index, const PaperColour& colour, int dpi,
                      uint8_t* pixels, PanelSymbols& into, std::string& error)
{
    // The most a panel is enlarged over the sheet's one scale.
    const double mostZoom = 6.0;
    // How far an arrow drawn round the paper keeps off it, in points.
    const double arrowClearance = 9.0;
    Look look;
    look.text = false;
    look.background = Background::white;
    look.edge = true;
    look.colour = colour;
    Picture picture;
    PanelSymbols symbols;
    bool turned = false; // the phase just rendered has the view-changes sign
    // Phase `phase` rendered `zoom` times the sheet's one scale in a part of
    // `width` x `height`, with its symbols.
    auto renderPhase = [&](int phase, double zoom, int width, int height) {
        const FoldPhase& f = foldPhases[phase];
        look.width = static_cast<int>(std::lround(width * zoom));
        look.height = static_cast<int>(std::lround(height * zoom));
        look.yaw = f.view.yaw;
        look.pitch = f.view.pitch;
        look.framing = Framing::sheet;
        if (!renderShot({f.step, f.firstTick}, look, picture, error))
            return false;
        const bool found = panelSymbols(phase, lastShotView(), symbols, error);
        if (found && f.kind == DiagramKind::fold)
            routeAroundPaper(picture, symbols, toPixels(arrowClearance, dpi));
        forgetPoses();
        turned = seenTurned(f.view);
        return found;
    };
    // The zoom at which the content of the picture just rendered at `zoom`
    // fills `width` x `height` but for the margin: more beside a squash,
    // whose push arrow stands off the start of its path, and on both sides
    // of a panel with the turn-over, rotate or view-changes sign in its top
    // right corner.
    auto fittingZoom = [&](double zoom, int width, int height) {
        bool push = false, sign = symbols.turnOver || turned;
        for (int k = 0; k < symbols.arrows; ++k) {
            push = push || symbols.arrow[k].style == squashArrow;
            sign = sign || symbols.arrow[k].style == rotateArrow;
        }
        const int margin = toPixels(pictureMargin + (push ? pushArrowLength : 0), dpi);
        const int beside = sign ? toPixels(cornerSignSize + 4, dpi) : 0;
        const ContentBox box = contentBox(picture, symbols);
        const double across = std::max(1.0, (box.x1 - box.x0) / zoom);
        const double down = std::max(1.0, (box.y1 - box.y0) / zoom);
        return std::min({mostZoom, (width - 2.0 * std::max(margin, beside)) / across, (height - 2.0 * margin) / down});
    };
    const SheetPicture& p = pictures[static_cast<size_t>(index)];
    into = PanelSymbols();
    bool done = true;
    if (p.phase < 0) {
        look.width = p.width;
        look.height = p.height;
        look.yaw = p.view.yaw;
        look.pitch = p.view.pitch;
        look.framing = Framing::pose;
        done = renderShot(p.shot, look, picture, error);
    } else {
        const int step = foldPhases[p.phase].step;
        double stepZoom = mostZoom;
        for (int q = 0; done && q < foldPhaseCount; ++q) {
            if (foldPhases[q].step != step || foldPhases[q].view.seen != nullptr)
                continue;
            done = renderPhase(q, 1.0, p.width, p.height);
            stepZoom = std::min(stepZoom, fittingZoom(1.0, p.width, p.height));
        }
        double zoom = stepZoom;
        if (done && p.view.seen != nullptr) {
            done = renderPhase(p.phase, 1.0, p.width, p.height);
            zoom = std::min(stepZoom * p.view.zoom, fittingZoom(1.0, p.width, p.height));
        }
        done = done && renderPhase(p.phase, zoom, p.width, p.height);
        if (done) {
            separateLines(symbols, toPixels(linesApart, dpi));
            into = symbols;
        }
    }
    if (done)
        cropPicture(picture, into, p.width, p.height, pixels);
    return done;
}

bool exportSheet(const PaperSize& paper, int dpi, const PaperColour& colour, const JobSettings& settings,
                 std::string& error)
{
    // pango is not touched before the children are forked: it loads the
    // fonts in a thread of its own, whose locks a child would inherit held.
    if (!checkOutputFile(settings.output, error))
        return false;
    FcConfig* fontConfig = loadSheetFonts(error);
    if (fontConfig == nullptr)
        return false;
    SheetContent sheet = {paper, dpi, colour, sheetPanels(paper), sheetPictures(paper, dpi), {}, {}};
    const std::vector<SheetPicture>& pictures = sheet.pictures;
    // The pictures' pixels and symbols, shared with the processes that
    // render them.
    const SharedPictures layout = sharedPicturesOf(pictures);
    SharedMemory memory;
    if (!memory.map(layout.bytes, error)) {
        FcConfigDestroy(fontConfig);
        return false;
    }
    uint8_t* shared = static_cast<uint8_t*>(memory.data());
    const int count = static_cast<int>(pictures.size());
    const int workers = workerCount(settings, count);
    bool ok = runWorkers(
        count, workers, workers,
        [&](int, int first, int end, std::string& workError) {
            return renderPictures(first, end, pictures, colour, dpi, layout, shared, workError);
        },
        progressStyle(settings.quiet, "pictures"), error);
    if (ok) {
        for (size_t i = 0; i < pictures.size(); ++i) {
            sheet.pixelsOf.push_back(shared + layout.pixels[i]);
            sheet.symbolsOf.push_back(reinterpret_cast<const PanelSymbols*>(shared + layout.symbols[i]));
        }
        PangoFontMap* fonts = sheetFontMap(fontConfig);
        ok = hasExtension(settings.output, ".pdf") ? writeSheetPdf(settings.output, fonts, sheet, error)
                                                   : writeSheetPng(settings.output, fonts, sheet, error);
        g_object_unref(fonts);
    }
    FcConfigDestroy(fontConfig);
    return ok;
}
