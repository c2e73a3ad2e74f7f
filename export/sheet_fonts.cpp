#include "export/sheet_fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

namespace {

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

} // namespace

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

PangoFontMap* sheetFontMap(FcConfig* config)
{
    PangoFontMap* fonts = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fonts), config);
    return fonts;
}

static void setFont(PangoLayout* layout, const char* style, double size)
{
    PangoFontDescription* description = pango_font_description_from_string(style);
    pango_font_description_set_family(description, fontFamily);
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
}

// Text at (x, y) in points, wrapped to `width` (0: no wrapping).
void drawText(cairo_t* cr, PangoFontMap* fonts, const char* text, bool markup, const char* style, double size, double x,
              double y, double width, double grey)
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
