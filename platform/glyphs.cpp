// The glyphs of a logical font on Linux: the face is matched through
// fontconfig (a face name and weight, as a logical font asks) and rendered
// by FreeType as 1-bit glyphs. No GL here: fonts.cpp makes the lists, and
// the web build's glyph table is made from these glyphs too.
#include "platform/internal.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FT_Library freetype = nullptr;

const char* weightName(const HFONT__& font)
{
    return font.weight >= 600 ? "bold" : "regular";
}

// The pattern fontconfig matches for a family at the logical font's weight
// and slant, substituted as fontconfig's configuration says.
FcPattern* fontPattern(const char* family, const HFONT__& font)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, font.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// A font file that fontconfig offers.
struct FontFile {
    char path[1024];
    int index;
};

bool fontFileOf(FcPattern* font, FontFile* file)
{
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch || path == nullptr)
        return false;
    std::snprintf(file->path, sizeof file->path, "%s", reinterpret_cast<const char*>(path));
    file->index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &file->index);
    return true;
}

// The file of the best match for the logical font.
bool matchFontFile(const HFONT__& font, FontFile* file)
{
    FcPattern* pattern = fontPattern(font.face, font);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool found = match != nullptr && fontFileOf(match, file);
    if (match != nullptr)
        FcPatternDestroy(match);
    return found;
}

bool setPixelHeight(FT_Face face, int height)
{
    if (!FT_IS_SCALABLE(face)) {
        // A bitmap font: the size it has nearest to the height asked for.
        if (face->num_fixed_sizes <= 0)
            return false;
        int wanted = height < 0 ? -height : (height == 0 ? 16 : height);
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i) {
            int distance = face->available_sizes[i].height - wanted;
            int bestDistance = face->available_sizes[best].height - wanted;
            if ((distance < 0 ? -distance : distance) < (bestDistance < 0 ? -bestDistance : bestDistance))
                best = i;
        }
        return FT_Select_Size(face, best) == 0;
    }
    if (height < 0)
        return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(-height)) == 0;
    if (height == 0)
        height = 16;
    // A positive height asks for the whole cell, ascent plus descent.
    FT_Long cell = face->ascender - face->descender;
    if (cell <= 0)
        cell = face->units_per_EM;
    FT_UInt em = static_cast<FT_UInt>(static_cast<long>(height) * face->units_per_EM / cell);
    return FT_Set_Pixel_Sizes(face, 0, em > 0 ? em : 1) == 0;
}

// The face of a font file at the logical font's size, or null with what
// went wrong in `why`.
FT_Face openFace(const FontFile& file, const HFONT__& font, char* why, size_t whySize)
{
    FT_Face face = nullptr;
    FT_Error error = FT_New_Face(freetype, file.path, file.index, &face);
    if (error != 0) {
        std::snprintf(why, whySize, "FreeType cannot open it (error %d)", error);
        return nullptr;
    }
    // The glyphs asked for are the character codes 32 to 127.
    const char* unusable = nullptr;
    if (FT_Get_Char_Index(face, 'A') == 0)
        unusable = "it has no Latin letters";
    else if (!setPixelHeight(face, font.height))
        unusable = "FreeType cannot give it the size asked for";
    if (unusable != nullptr) {
        std::snprintf(why, whySize, "%s", unusable);
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

// When the font that fontconfig matches cannot be used: any other font it
// knows, the monospaced ones first, so that the text is still drawn.
FT_Face openFallbackFace(const HFONT__& font, const FontFile& failed, FontFile* used, int* tried)
{
    FcPattern* pattern = fontPattern("monospace", font);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    FT_Face face = nullptr;
    for (int i = 0; fonts != nullptr && i < fonts->nfont && face == nullptr; ++i) {
        if (!fontFileOf(fonts->fonts[i], used))
            continue;
        if (std::strcmp(used->path, failed.path) == 0 && used->index == failed.index)
            continue;
        ++*tried;
        char why[128];
        face = openFace(*used, font, why, sizeof why);
    }
    if (fonts != nullptr)
        FcFontSetDestroy(fonts);
    return face;
}

// The face for a logical font: its match, or else a fallback. Each failure
// is one line on standard error, with what fontconfig found.
FT_Face openFontFace(const HFONT__& font)
{
    if (!FcInit()) {
        platformError("font \"%s\" %s: fontconfig cannot read its configuration; text is not drawn", font.face,
                      weightName(font));
        return nullptr;
    }
    if (freetype == nullptr && FT_Init_FreeType(&freetype) != 0) {
        freetype = nullptr;
        platformError("font \"%s\" %s: FreeType cannot start; text is not drawn", font.face, weightName(font));
        return nullptr;
    }
    FontFile match = {};
    char why[128] = "";
    FT_Face face = nullptr;
    const bool matched = matchFontFile(font, &match);
    if (matched) {
        face = openFace(match, font, why, sizeof why);
        if (face != nullptr)
            return face;
    }
    FontFile used = {};
    int tried = 0;
    face = openFallbackFace(font, match, &used, &tried);
    if (face != nullptr && matched)
        platformError("font \"%s\" %s: fontconfig gave %s, but %s; using %s instead", font.face, weightName(font),
                      match.path, why, used.path);
    else if (face != nullptr)
        platformError("font \"%s\" %s: fontconfig matches no font; using %s instead", font.face, weightName(font),
                      used.path);
    else if (matched)
        platformError(
            "font \"%s\" %s: fontconfig gave %s, but %s, and none of the %d other fonts it knows is "
            "usable; text is not drawn",
            font.face, weightName(font), match.path, why, tried);
    else
        platformError("font \"%s\" %s: fontconfig knows no font; text is not drawn", font.face, weightName(font));
    return face;
}

// The glyph in FreeType's slot as glBitmap wants it.
void copyGlyph(FT_Face face, GlyphBitmap& glyph)
{
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    const int stride = (width + 7) / 8;
    glyph.loaded = true;
    glyph.width = width;
    glyph.height = height;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = static_cast<int>(slot->advance.x >> 6);

    // GL wants the bottom row first; FreeType gives the top row first. A
    // bitmap font's glyph may come in grey levels: half and more is ink.
    glyph.rows.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
        if (bitmap.pitch < 0)
            source = bitmap.buffer + static_cast<long>(height - 1 - y) * -bitmap.pitch;
        unsigned char* target = &glyph.rows[static_cast<size_t>((height - 1 - y) * stride)];
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            std::memcpy(target, source, static_cast<size_t>(stride));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && source[x] >= 128)
                target[x / 8] = static_cast<unsigned char>(target[x / 8] | (0x80 >> (x % 8)));
        }
    }
}

} // namespace

void prepareFontGlyphs()
{
    // fontconfig's configuration and caches take a few milliseconds to read.
    if (FcInit() && freetype == nullptr && FT_Init_FreeType(&freetype) != 0)
        freetype = nullptr;
}

bool fontGlyphs(const HFONT__& font, DWORD first, DWORD count, std::vector<GlyphBitmap>& glyphs)
{
    FT_Face face = openFontFace(font);
    if (face == nullptr)
        return false;
    glyphs.assign(count, GlyphBitmap());
    for (DWORD i = 0; i < count; ++i) {
        // Character codes are the font's ANSI codes; below 256 they are
        // also the Unicode code points we ask for.
        if (FT_Load_Char(face, first + i, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0)
            copyGlyph(face, glyphs[i]);
    }
    FT_Done_Face(face);
    return true;
}
