/*
 * Draws the sheet's pages with cairo and writes them out as a PDF or a PNG. Both writers go
 * through drawPage, which works in points: the PDF surface takes its output as it is, while the
 * PNG writer first scales the context from points to pixels. Panels, pictures, pixels and symbols
 * are parallel vectors, so one index must mean the same panel in each of them.
 */
#include "export/sheet_writers.h"

#include "export/sheet_drawing.h"
#include "export/sheet_key.h"
#include "image/output_file.h"
#include "lesson/phase_table.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A finished picture (white background, bottom row first) as a cairo
// surface.
cairo_surface_t* surfaceOf(const uint8_t* rgba, int width, int height)
{
    // RGB24 keeps a pixel in one 32-bit word of native byte order, so writing whole words works on
    // either endianness. Cairo requires the flush before its pixels are touched directly and the
    // dirty mark after.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Cairo's first row is the top one, so the rows are read backwards: with a height of 100,
        // row 0 comes from row 99.
        const uint8_t* from = rgba + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
        uint32_t* to = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        // Bytes 255, 128, 0 become 0xffff8000; the fourth byte of the source is ignored.
        for (int x = 0; x < width; ++x, from += 4)
            to[x] = 0xff000000u | (uint32_t(from[0]) << 16) | (uint32_t(from[1]) << 8) | from[2];
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// One page, in points: the panels in reading order, each its header, its
// picture and symbols, then its caption.
void drawPage(cairo_t* cr, PangoFontMap* fonts, const SheetContent& sheet, int page)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (page == 1)
        drawTitleAndKey(cr, fonts, sheet.paper, sheet.colour);
    // The full list is walked for each page, because `i` also indexes the pictures, pixels and
    // symbols.
    for (size_t i = 0; i < sheet.panels.size(); ++i) {
        const SheetPanel& panel = sheet.panels[i];
        if (panel.page != page)
            continue;
        const SheetCell& cell = panel.cell;
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_set_line_width(cr, 0.6);
        cairo_rectangle(cr, cell.x, cell.y, cell.width, cell.height);
        cairo_stroke(cr);
        // A negative phase marks the panel of the finished crane, which has no step label, symbols
        // or entry in foldPhases.
        const std::string header = panel.phase < 0 ? "The finished crane" : "Step " + sheet.pictures[i].label;
        drawText(cr, fonts, header.c_str(), false, "Bold", 11, cell.x + panelPadding, cell.y + panelPadding - 1, 0,
                 0.0);

        const SheetPicture& p = sheet.pictures[i];
        cairo_surface_t* surface = surfaceOf(sheet.pixelsOf[i], p.width, p.height);
        cairo_save(cr);
        // Until the restore, one unit is one picture pixel: at 144 dpi the scale is 0.5, so 600
        // pixels span 300 points. In the PNG this cancels the page's own scale, and the nearest
        // filter keeps pixels from being blended with their neighbours.
        cairo_translate(cr, toPoints(p.x, sheet.dpi), toPoints(p.y, sheet.dpi));
        cairo_scale(cr, 72.0 / sheet.dpi, 72.0 / sheet.dpi);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface);
        if (panel.phase >= 0) {
            // Back in points after the restore, so the picture's pixel rectangle is converted for
            // the symbols and the eye sign.
            const SheetCell picture = {toPoints(p.x, sheet.dpi), toPoints(p.y, sheet.dpi), toPoints(p.width, sheet.dpi),
                                       toPoints(p.height, sheet.dpi)};
            drawSymbols(cr, *sheet.symbolsOf[i], cell, picture, sheet.dpi);
            if (seenTurned(p.view))
                drawEye(cr, picture.x + picture.width - cornerSignSize - 2, picture.y + 2, cornerSignSize);
        }
        std::string caption = "The finished crane, drawn larger: compare yours with it.";
        if (panel.phase >= 0) {
            const FoldPhase& phase = foldPhases[panel.phase];
            caption = phase.view.seen != nullptr ? std::string(phase.view.seen) + " " + phase.caption : phase.caption;
        }
        // Placed up from the cell's bottom edge, so the picture's height does not move the
        // caption.
        drawText(cr, fonts, caption.c_str(), false, "", captionSize, cell.x + panelPadding,
                 cell.y + cell.height - panelPadding - captionHeight + 3, cell.width - 2 * panelPadding, 0.0);
    }
}

// Cairo's output callback, with the FILE as its closure. A short write becomes an error status
// that the surface keeps, which writeSheetPdf reads once at the end.
cairo_status_t writeToStream(void* closure, const unsigned char* data, unsigned int length)
{
    FILE* stream = static_cast<FILE*>(closure);
    return std::fwrite(data, 1, length, stream) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

// Once the file is open, each way out either abandons or commits it.
bool writeSheetPdf(const std::string& path, PangoFontMap* fonts, const SheetContent& sheet, std::string& error)
{
    OutputFile out;
    if (!openOutputFile(out, path, error))
        return false;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(writeToStream, out.stream, sheet.paper.width, sheet.paper.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, sheetTitle);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT, sheetSubject);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ambrel-export");
    cairo_t* cr = cairo_create(surface);
    for (int page = 1; page <= sheetPageCount(sheet.paper); ++page) {
        drawPage(cr, fonts, sheet, page);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing sends the remaining output through writeToStream, so the status is final only
    // after this, and must be read before the surface is destroyed.
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        // Taken while `out` is still open; the system's reason is preferred to cairo's general
        // text for a write error.
        const int reason = outputWriteError(out);
        abandonOutputFile(out);
        error = "cannot write " + path + ": " +
                (status == CAIRO_STATUS_WRITE_ERROR && reason != 0 ? std::strerror(reason)
                                                                   : cairo_status_to_string(status));
        return false;
    }
    return commitOutputFile(out, error);
}

bool writeSheetPng(const std::string& path, PangoFontMap* fonts, const SheetContent& sheet, std::string& error)
{
    // Page and gap are turned into whole pixels separately, so each page starts on a pixel: two
    // pages of 1000 with 20 between make 2020, the second starting at 1020.
    const int pageWidth = toPixels(sheet.paper.width, sheet.dpi);
    const int between = toPixels(pageGap, sheet.dpi);
    const int pages = sheetPageCount(sheet.paper);
    const int width = pages * pageWidth + (pages - 1) * between;
    const int height = toPixels(sheet.paper.height, sheet.dpi);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
    cairo_paint(cr);
    for (int page = 1; page <= pages; ++page) {
        cairo_save(cr);
        // The shift and the clip are in pixels and so come before the scale. The clip keeps
        // drawPage's white paint off the grey strip and the other pages.
        cairo_translate(cr, (page - 1) * (pageWidth + between), 0);
        cairo_rectangle(cr, 0, 0, pageWidth, height);
        cairo_clip(cr);
        cairo_scale(cr, sheet.dpi / 72.0, sheet.dpi / 72.0);
        drawPage(cr, fonts, sheet, page);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // Checked before the pixels are read: a surface that could not be created has no data.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = path + ": " + cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Packed at three bytes a pixel without row padding, whereas cairo's rows start a stride
    // apart.
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const uint32_t* from =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        unsigned char* to = &rgb[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
        for (int x = 0; x < width; ++x) {
            // The casts keep the low eight bits, so 0xffff8000 gives 255, 128, 0.
            to[x * 3] = static_cast<unsigned char>(from[x] >> 16);
            to[x * 3 + 1] = static_cast<unsigned char>(from[x] >> 8);
            to[x * 3 + 2] = static_cast<unsigned char>(from[x]);
        }
    }
    cairo_surface_destroy(surface);
    return writePngFile(path, rgb.data(), width, height, 3, false, error);
}
