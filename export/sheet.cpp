#include "export/sheet.h"

#include "export/frame_render.h"
#include "lesson/step_table.h"
#include "platform/headless/output_file.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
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
const char fontFamily[] = "Sans";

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
void drawText(cairo_t* cr, const char* text, bool markup, const char* style, double size, double x, double y,
              double width, double grey)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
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
}

// The fonts are fontconfig's: without any, pango would draw boxes.
bool checkFont(std::string& error)
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* description = pango_font_description_from_string(fontFamily);
    PangoFont* font = pango_font_map_load_font(map, context, description);
    bool ok = font != nullptr;
    if (font != nullptr) {
        PangoFontDescription* found = pango_font_describe(font);
        const char* family = pango_font_description_get_family(found);
        ok = family != nullptr && family[0] != '\0';
        pango_font_description_free(found);
        g_object_unref(font);
    }
    pango_font_description_free(description);
    g_object_unref(context);
    if (!ok)
        error = std::string("no font for \"") + fontFamily + "\" for the sheet's text (install fonts-dejavu-core)";
    return ok;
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
void drawPage(cairo_t* cr, const PaperSize& paper, int dpi, const std::vector<SheetPicture>& pictures,
              const std::vector<const uint8_t*>& pixelsOf)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double textWidth = paper.width - 2 * sideMargin;
    drawText(cr, title, false, "Bold", 22, sideMargin, topMargin, 0, 0.0);
    drawText(cr, subtitle, false, "", 9.5, sideMargin, topMargin + 32, textWidth, 0.2);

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
        drawText(cr, header, true, "", 12, cell.x + padding, cell.y + padding - 2, 0, 0.0);
        drawText(cr, foldSteps[step].caption, false, "", 8.5, cell.x + padding,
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

bool writePdf(const std::string& path, const PaperSize& paper, int dpi, const std::vector<SheetPicture>& pictures,
              const std::vector<const uint8_t*>& pixelsOf, std::string& error)
{
    OutputFile out;
    if (!openOutputFile(out, path, error))
        return false;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(writeToStream, out.stream, paper.width, paper.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ambrel-export");
    cairo_t* cr = cairo_create(surface);
    drawPage(cr, paper, dpi, pictures, pixelsOf);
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

bool writeSheetPng(const std::string& path, const PaperSize& paper, int dpi,
                   const std::vector<SheetPicture>& pictures, const std::vector<const uint8_t*>& pixelsOf,
                   std::string& error)
{
    const int width = pixels(paper.width, dpi);
    const int height = pixels(paper.height, dpi);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, dpi / 72.0, dpi / 72.0);
    drawPage(cr, paper, dpi, pictures, pixelsOf);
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
        return false;
    }
    uint8_t* shared = static_cast<uint8_t*>(memory);
    const int count = static_cast<int>(pictures.size());
    ProgressStyle progress;
    progress.show = !settings.quiet && isatty(STDERR_FILENO);
    progress.unit = "pictures";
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
    bool ok = rendered && checkFont(error);
    if (ok) {
        std::vector<const uint8_t*> pixelsOf;
        for (size_t offset : offsets)
            pixelsOf.push_back(shared + offset);
        ok = endsWithPdf(settings.output) ? writePdf(settings.output, paper, dpi, pictures, pixelsOf, error)
                                          : writeSheetPng(settings.output, paper, dpi, pictures, pixelsOf, error);
    }
    munmap(memory, bytes);
    return ok;
}
