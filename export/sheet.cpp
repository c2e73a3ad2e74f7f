#include "export/sheet.h"

#include "export/frame_render.h"
#include "lesson/step_table.h"
#include "image/output_file.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The page, in points.
const double sideMargin = 40.0;
const double topMargin = 36.0;
const double bottomMargin = 30.0;
const double titleHeight = 74.0;
const double gap = 10.0;
const double padding = 7.0;
const double headerHeight = 22.0;
const double captionHeight = 36.0;
const double arrowWidth = 16.0;
// The pose before a step, as a part of the step's own picture.
const double beforeScale = 0.36;

const char title[] = "Folding a paper crane";
const char subtitle[] =
    "The nine folds of the Ambrel lesson, from the square sheet to the crane. Each step shows the paper "
    "before the fold (small) and after it (large), all at one scale. Press the step's key in Ambrel to "
    "watch the fold.";

// The sheet's one face, in the styles its text uses.
const char fontFamily[] = "Liberation Sans";
const char fontPackage[] = "fonts-liberation";

struct FontStyle {
    const char* name;
    int weight; // fontconfig's
};

const FontStyle fontStyles[] = {{"Regular", FC_WEIGHT_REGULAR}, {"Bold", FC_WEIGHT_BOLD}};

// How the glyphs are drawn, fixed here rather than left to the machine's
// configuration: outlines hinted lightly, grey antialiasing.
const char fontRendering[] = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="pattern">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
  </match>
</fontconfig>
)";

struct Cell {
    double x, y, width, height;
};

Cell cellOf(const PaperSize& paper, int step)
{
    const double width = (paper.width - 2 * sideMargin - 2 * gap) / 3;
    const double height = (paper.height - topMargin - titleHeight - bottomMargin - 2 * gap) / 3;
    const int column = (step - 1) % 3;
    const int row = (step - 1) / 3;
    return {sideMargin + column * (width + gap), topMargin + titleHeight + row * (height + gap), width, height};
}

int pixels(double points, int dpi)
{
    return static_cast<int>(std::lround(points * dpi / 72.0));
}

double points(int pixels, int dpi)
{
    return pixels * 72.0 / dpi;
}

void setFont(PangoLayout* layout, const char* style, double size)
{
    PangoFontDescription* description = pango_font_description_from_string(style);
    pango_font_description_set_family(description, fontFamily);
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
}

// Text at (x, y) in points, wrapped to `width` (0: no wrapping).
void drawText(cairo_t* cr, PangoFontMap* fonts, const char* text, bool markup, const char* style, double size,
              double x, double y, double width, double grey)
{
    PangoContext* context = pango_font_map_create_context(fonts);
    // Glyph positions unrounded, as in a PDF, so a picture of the page at
    // any resolution spaces and breaks its lines as the PDF does.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = pango_layout_new(context);
    setFont(layout, style, size);
    if (width > 0) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    }
    if (markup)
        pango_layout_set_markup(layout, text, -1);
    else
        pango_layout_set_text(layout, text, -1);
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    g_object_unref(context);
}

std::string patternText(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    return FcPatternGetString(pattern, object, 0, &value) == FcResultMatch ? reinterpret_cast<char*>(value) : "";
}

bool isFontStyle(FcPattern* pattern, const FontStyle& style)
{
    int weight = -1;
    int slant = -1;
    if (FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight) != FcResultMatch ||
        FcPatternGetInteger(pattern, FC_SLANT, 0, &slant) != FcResultMatch || weight != style.weight ||
        slant != FC_SLANT_ROMAN)
        return false;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(fontFamily)) == 0)
            return true;
    }
    return false;
}

// The font file of `style`, as the machine's fontconfig configuration
// gives it, added to `own`; false with the reason when fontconfig matches
// some other face for it or the file it names is not that face.
bool addFontStyle(FcConfig* own, const FontStyle& style, std::string& error)
{
    const std::string wanted = std::string(fontFamily) + " " + style.name;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fontFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, style.weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // The family itself, not what an alias of the configuration makes of it.
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool ok = match != nullptr && isFontStyle(match, style);
    const std::string file = match != nullptr ? patternText(match, FC_FILE) : "";
    if (!ok) {
        error = "the sheet's font " + wanted + " is not installed: fontconfig gives " +
                (match != nullptr ? patternText(match, FC_FULLNAME) + " (" + file + ")" : std::string("no font")) +
                " (install " + fontPackage + ")";
    }
    if (match != nullptr)
        FcPatternDestroy(match);
    if (!ok)
        return false;
    // The file itself, read afresh: a cache can hold what a file no
    // longer is.
    FcFontSet* added = FcConfigGetFonts(own, FcSetApplication);
    const int before = added != nullptr ? added->nfont : 0;
    ok = FcConfigAppFontAddFile(own, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
    added = FcConfigGetFonts(own, FcSetApplication);
    ok = ok && added != nullptr && added->nfont == before + 1 && isFontStyle(added->fonts[before], style);
    if (!ok)
        error = "the sheet's font " + wanted + ": fontconfig gives " + file +
                ", which is not that font (rebuild fontconfig's cache with fc-cache -f, or install " + fontPackage +
                " again)";
    return ok;
}

// A fontconfig configuration of the sheet's own that holds the sheet's
// face and nothing else, so that no alias, no other installed font and no
// stale cache can stand in for it; nullptr with the reason when the face
// is missing. It takes fontconfig alone, which starts no thread, so it is
// made before the workers are forked.
FcConfig* loadSheetFonts(std::string& error)
{
    FcConfig* own = FcConfigCreate();
    bool ok = own != nullptr &&
              FcConfigParseAndLoadFromMemory(own, reinterpret_cast<const FcChar8*>(fontRendering), FcTrue) == FcTrue;
    if (!ok)
        error = "cannot make a fontconfig configuration for the sheet's text";
    for (const FontStyle& style : fontStyles)
        ok = ok && addFontStyle(own, style, error);
    if (!ok && own != nullptr) {
        FcConfigDestroy(own);
        own = nullptr;
    }
    return own;
}

// A finished picture (white background, bottom row first) as a cairo
// surface.
cairo_surface_t* surfaceOf(const uint8_t* rgba, int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = rgba + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
        uint32_t* to = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < width; ++x, from += 4)
            to[x] = 0xff000000u | (uint32_t(from[0]) << 16) | (uint32_t(from[1]) << 8) | from[2];
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

void drawArrow(cairo_t* cr, double fromX, double toX, double y)
{
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, fromX, y);
    cairo_line_to(cr, toX - 1.5, y);
    cairo_stroke(cr);
    cairo_move_to(cr, toX, y);
    cairo_line_to(cr, toX - 5.0, y - 3.0);
    cairo_line_to(cr, toX - 5.0, y + 3.0);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Everything but the pictures' pixels, in points; `pixelsOf(i)` gives
// picture i of `pictures`.
void drawPage(cairo_t* cr, PangoFontMap* fonts, const PaperSize& paper, int dpi,
              const std::vector<SheetPicture>& pictures, const std::vector<const uint8_t*>& pixelsOf)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double textWidth = paper.width - 2 * sideMargin;
    drawText(cr, fonts, title, false, "Bold", 22, sideMargin, topMargin, 0, 0.0);
    drawText(cr, fonts, subtitle, false, "", 9.5, sideMargin, topMargin + 32, textWidth, 0.2);

    for (int step = 1; step <= foldStepCount; ++step) {
        const Cell cell = cellOf(paper, step);
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_set_line_width(cr, 0.6);
        cairo_rectangle(cr, cell.x, cell.y, cell.width, cell.height);
        cairo_stroke(cr);
        char header[160];
        std::snprintf(header, sizeof header,
                      "<b>Step %d</b>  <span size='smaller' foreground='#555555'>key %d in Ambrel</span>", step,
                      step);
        drawText(cr, fonts, header, true, "", 12, cell.x + padding, cell.y + padding - 2, 0, 0.0);
        drawText(cr, fonts, foldSteps[step].caption, false, "", 8.5, cell.x + padding,
                 cell.y + cell.height - padding - captionHeight + 4, cell.width - 2 * padding, 0.0);
    }

    for (size_t i = 0; i < pictures.size(); ++i) {
        const SheetPicture& p = pictures[i];
        cairo_surface_t* surface = surfaceOf(pixelsOf[i], p.width, p.height);
        cairo_save(cr);
        cairo_translate(cr, points(p.x, dpi), points(p.y, dpi));
        cairo_scale(cr, 72.0 / dpi, 72.0 / dpi);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface);
        if (p.before) {
            const SheetPicture& after = pictures[i + 1];
            drawArrow(cr, points(p.x + p.width, dpi) + 2, points(after.x, dpi) - 2,
                      points(p.y, dpi) + points(p.height, dpi) / 2);
        }
    }
}

cairo_status_t writeToStream(void* closure, const unsigned char* data, unsigned int length)
{
    FILE* stream = static_cast<FILE*>(closure);
    return std::fwrite(data, 1, length, stream) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

bool writePdf(const std::string& path, PangoFontMap* fonts, const PaperSize& paper, int dpi, const std::vector<SheetPicture>& pictures,
              const std::vector<const uint8_t*>& pixelsOf, std::string& error)
{
    OutputFile out;
    if (!openOutputFile(out, path, error))
        return false;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(writeToStream, out.stream, paper.width, paper.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ambrel-export");
    cairo_t* cr = cairo_create(surface);
    drawPage(cr, fonts, paper, dpi, pictures, pixelsOf);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        const int reason = errno;
        abandonOutputFile(out);
        error = path + ": " +
                (status == CAIRO_STATUS_WRITE_ERROR && reason != 0 ? std::strerror(reason)
                                                                   : cairo_status_to_string(status));
        return false;
    }
    return commitOutputFile(out, error);
}

bool writeSheetPng(const std::string& path, PangoFontMap* fonts, const PaperSize& paper, int dpi,
                   const std::vector<SheetPicture>& pictures, const std::vector<const uint8_t*>& pixelsOf,
                   std::string& error)
{
    const int width = pixels(paper.width, dpi);
    const int height = pixels(paper.height, dpi);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, dpi / 72.0, dpi / 72.0);
    drawPage(cr, fonts, paper, dpi, pictures, pixelsOf);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = path + ": " + cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const uint32_t* from = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        unsigned char* to = &rgb[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
        for (int x = 0; x < width; ++x) {
            to[x * 3] = static_cast<unsigned char>(from[x] >> 16);
            to[x * 3 + 1] = static_cast<unsigned char>(from[x] >> 8);
            to[x * 3 + 2] = static_cast<unsigned char>(from[x]);
        }
    }
    cairo_surface_destroy(surface);
    return writePngFile(path, rgb.data(), width, height, 3, false, error);
}

bool endsWithPdf(const std::string& path)
{
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".pdf") == 0;
}

} // namespace

std::vector<SheetPicture> sheetPictures(const PaperSize& paper, int dpi)
{
    std::vector<SheetPicture> pictures;
    for (int step = 1; step <= foldStepCount; ++step) {
        const Cell cell = cellOf(paper, step);
        const double rowTop = cell.y + padding + headerHeight;
        const double rowHeight = cell.height - 2 * padding - headerHeight - captionHeight;
        const double mainWidth = (cell.width - 2 * padding - arrowWidth) / (1.0 + beforeScale);
        const int mainW = pixels(mainWidth, dpi);
        const int mainH = pixels(rowHeight, dpi);
        const int beforeW = static_cast<int>(std::lround(mainW * beforeScale));
        const int beforeH = static_cast<int>(std::lround(mainH * beforeScale));
        const int left = pixels(cell.x + padding, dpi);
        const int top = pixels(rowTop, dpi);
        const int mainX = pixels(cell.x + cell.width - padding, dpi) - mainW;
        const int before = step - 1;
        pictures.push_back({step, true, {before, foldSteps[before].ticks}, left, top + (mainH - beforeH) / 2, beforeW,
                            beforeH});
        pictures.push_back({step, false, {step, foldSteps[step].ticks}, mainX, top, mainW, mainH});
    }
    return pictures;
}

bool exportSheet(const PaperSize& paper, int dpi, const JobSettings& settings, std::string& error)
{
    // pango is not touched before the children are forked: it loads the
    // fonts in a thread of its own, whose locks a child would inherit held.
    if (!checkOutputFile(settings.output, error))
        return false;
    FcConfig* fontConfig = loadSheetFonts(error);
    if (fontConfig == nullptr)
        return false;
    const std::vector<SheetPicture> pictures = sheetPictures(paper, dpi);
    // The pictures' pixels, shared with the processes that render them.
    std::vector<size_t> offsets;
    size_t bytes = 0;
    for (const SheetPicture& p : pictures) {
        offsets.push_back(bytes);
        bytes += static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4;
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        error = std::string("cannot share memory for the sheet's pictures: ") + std::strerror(errno);
        FcConfigDestroy(fontConfig);
        return false;
    }
    uint8_t* shared = static_cast<uint8_t*>(memory);
    const int count = static_cast<int>(pictures.size());
    const ProgressStyle progress = progressStyle(settings.quiet, "pictures");
    const bool rendered = runWorkers(
        count, workerCount(settings, count),
        [&](int, int first, int end, std::string& workError) {
            if (!openFrameRenderer(true, workError))
                return false;
            Look look;
            look.framing = Framing::lesson;
            look.text = false;
            look.background = Background::white;
            look.edge = true;
            Picture picture;
            bool done = true;
            for (int i = first; done && i < end; ++i) {
                const SheetPicture& p = pictures[static_cast<size_t>(i)];
                look.width = p.width;
                look.height = p.height;
                done = renderShot(p.shot, look, picture, workError);
                if (done)
                    std::memcpy(shared + offsets[static_cast<size_t>(i)], picture.rgba.data(), picture.rgba.size());
                noteItemDone();
            }
            closeFrameRenderer();
            return done;
        },
        progress, error);
    bool ok = rendered;
    if (ok) {
        std::vector<const uint8_t*> pixelsOf;
        for (size_t offset : offsets)
            pixelsOf.push_back(shared + offset);
        PangoFontMap* fonts = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fonts), fontConfig);
        ok = endsWithPdf(settings.output) ? writePdf(settings.output, fonts, paper, dpi, pictures, pixelsOf, error)
                                          : writeSheetPng(settings.output, fonts, paper, dpi, pictures, pixelsOf, error);
        g_object_unref(fonts);
    }
    FcConfigDestroy(fontConfig);
    munmap(memory, bytes);
    return ok;
}
