#include "export/caption_bar.h"

#include "export/frame_render.h"
#include "export/sheet_fonts.h"
#include "export/workers.h"
#include "lesson/phase_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace {

FcConfig* config = nullptr;
// Made in the process that draws, on its first bar or by
// startCaptionBarFonts: pango loads fonts in a thread of its own, which a
// forked child would not have.
PangoFontMap* fonts = nullptr;
// What startCaptionBarFonts started, until prepareCaptionBar waits for
// it, and why the face could not be found.
std::thread loading;
std::string loadError;
bool loadRanOutOfMemory = false;
// The largest first bar drawn ahead (a 4096-pixel-wide picture's).
const size_t mostFirstBarPixels = size_t(4096) * 600;

std::string escaped(const char* text)
{
    char* markup = g_markup_escape_text(text, -1);
    std::string out = markup;
    g_free(markup);
    return out;
}

// The face, the font map and a first bar, in the thread of startCaptionBarFonts.
void loadCaptionBarFonts(int width, int height)
{
    if (config == nullptr)
        config = loadSheetFonts(loadError);
    if (config == nullptr)
        return;
    fonts = sheetFontMap(config);
    // The bar's rows alone (the picture's bottom rows come first); none for
    // a bar of many megabytes, nor under an address-space limit, where the
    // renderer's own buffers come first.
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(captionBarHeight(height));
    if (pixels > mostFirstBarPixels || addressSpaceLimitMegabytes() > 0)
        return;
    Picture first;
    first.width = width;
    first.height = height;
    first.rgba.resize(pixels * 4);
    paintCaptionBar(first, {1, 1});
}

} // namespace

void startCaptionBarFonts(int width, int height)
{
    if (fonts != nullptr || loading.joinable())
        return;
    try {
        loading = std::thread([width, height] {
            try {
                loadCaptionBarFonts(width, height);
            } catch (const std::bad_alloc&) {
                loadRanOutOfMemory = true; // thrown again where it is waited for
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had (a limit on processes): prepareCaptionBar
        // finds the face itself, as it did before there was a thread.
    }
}

bool prepareCaptionBar(std::string& error)
{
    if (loading.joinable())
        loading.join();
    if (loadRanOutOfMemory) {
        loadRanOutOfMemory = false;
        throw std::bad_alloc();
    }
    if (config == nullptr)
        config = loadSheetFonts(loadError);
    if (config == nullptr)
        error = loadError;
    return config != nullptr;
}

void paintCaptionBar(Picture& picture, const Shot& shot)
{
    const int bar = captionBarHeight(picture.height);
    const int width = picture.width;
    if (bar <= 0 || width <= 0 || config == nullptr)
        return;
    if (fonts == nullptr)
        fonts = sheetFontMap(config);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, bar);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // A rule between the picture and the bar.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, width, std::max(1, bar / 25));
    cairo_fill(cr);

    const FoldPhase& phase = phaseAt(std::max(1, shot.step), shot.tick);
    std::string label = std::to_string(phase.step);
    if (phase.letter != 0)
        label += phase.letter;
    const std::string text = "<b>Step " + label + "</b>  " + escaped(phase.caption);
    // As large as fits the bar in at most three lines: from a
    // twenty-second of the picture's height down to a thirtieth.
    double size = std::max(8.0, picture.height / 22.0);
    const double smallest = std::max(8.0, picture.height / 30.0);
    const double margin = std::max(3.0, picture.height / 60.0);
    PangoContext* context = pango_font_map_create_context(fonts);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_width(layout, static_cast<int>((width - 2 * margin) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_height(layout, -3);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_markup(layout, text.c_str(), -1);
    int textWidth = 0, textHeight = 0;
    for (;; size -= 0.5) {
        PangoFontDescription* description = pango_font_description_from_string(fontFamily);
        pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
        if (size - 0.5 < smallest || (!pango_layout_is_ellipsized(layout) && textHeight <= bar - 2))
            break;
    }
    cairo_move_to(cr, margin, std::max(1.0, (bar - textHeight) / 2.0 + bar / 50.0));
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    // Into the picture's bottom rows (its rows run bottom-up), black or
    // white only.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < bar; ++y) {
        const uint32_t* from =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        uint8_t* to = &picture.rgba[static_cast<size_t>(bar - 1 - y) * static_cast<size_t>(width) * 4];
        for (int x = 0; x < width; ++x, to += 4) {
            const uint32_t p = from[x];
            const int grey = static_cast<int>(((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3;
            to[0] = to[1] = to[2] = grey >= 128 ? 255 : 0;
            to[3] = 255;
        }
    }
    cairo_surface_destroy(surface);
}
