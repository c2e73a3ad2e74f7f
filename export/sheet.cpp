#include "export/sheet.h"

#include "export/frame_render.h"
#include "export/output_formats.h"
#include "export/shared_memory.h"
#include "export/sheet_fonts.h"
#include "export/sheet_layout.h"
#include "export/sheet_symbols.h"
#include "export/sheet_writers.h"

#include <cstdint>

namespace {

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

// A rendering process's pictures [first, end): each rendered, its
// symbols read from its fold, and both cut to the panel's part, into
// `shared`.
bool renderPictures(int first, int end, const std::vector<SheetPicture>& pictures, const PaperColour& colour,
                    const SharedPictures& layout, uint8_t* shared, std::string& error)
{
    if (!openFrameRenderer(true, error))
        return false;
    Look look;
    look.text = false;
    look.background = Background::white;
    look.edge = true;
    look.colour = colour;
    Picture picture;
    bool done = true;
    for (int i = first; done && i < end; ++i) {
        const SheetPicture& p = pictures[static_cast<size_t>(i)];
        // A panel seen closer is rendered larger and cut down to its
        // symbols' part.
        look.width = p.width * p.view.zoom;
        look.height = p.height * p.view.zoom;
        look.yaw = p.view.yaw;
        look.pitch = p.view.pitch;
        // The phases at the sheet's one scale; the crane at its own.
        look.framing = p.phase < 0 ? Framing::pose : Framing::sheet;
        done = renderShot(p.shot, look, picture, error);
        PanelSymbols* symbols = reinterpret_cast<PanelSymbols*>(shared + layout.symbols[static_cast<size_t>(i)]);
        *symbols = PanelSymbols();
        if (done && p.phase >= 0) {
            const ShotView view = lastShotView();
            done = panelSymbols(p.phase, view, *symbols, error);
            forgetPoses();
        }
        if (done)
            cropPicture(picture, *symbols, p.width, p.height, shared + layout.pixels[static_cast<size_t>(i)]);
        noteItemDone();
    }
    closeFrameRenderer();
    return done;
}

} // namespace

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
            return renderPictures(first, end, pictures, colour, layout, shared, workError);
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
