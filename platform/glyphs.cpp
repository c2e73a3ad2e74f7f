// Fonts and bitmap glyph lists: CreateFontA, SelectObject, DeleteObject and
// wglUseFontBitmapsA. The face is matched through fontconfig (a face name
// and weight, as a logical font asks) and rendered by FreeType as 1-bit
// glyphs, one display list per character, each drawing its bitmap at the
// raster position and moving it on by the glyph's advance.
#include "platform/gl.h"
#include "platform/internal.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

struct HFONT__ {
    int height;     // negative: character height (em) in pixels; positive: cell height
    int weight;
    bool italic;
    char face[64];
};

namespace {

// What a device context holds before any font is selected into it.
HFONT__ systemFont = {-16, FW_NORMAL, false, "System"};

FT_Library freetype = nullptr;

bool isCreatedFont(HGDIOBJ object)
{
    return object != nullptr && object != &systemFont;
}

// The file of the best match for the logical font, or empty.
bool matchFontFile(const HFONT__& font, char* path, size_t pathSize, int* faceIndex)
{
    if (!FcInit())
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.face));
    FcPatternAddInteger(pattern, FC_WEIGHT, font.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    if (match != nullptr) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            std::snprintf(path, pathSize, "%s", reinterpret_cast<const char*>(file));
            int index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            *faceIndex = index;
            found = true;
        }
        FcPatternDestroy(match);
    }
    return found;
}

bool setPixelHeight(FT_Face face, int height)
{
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

void compileGlyph(FT_Face face, GLuint list, std::vector<GLubyte>& rows)
{
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    const int stride = (width + 7) / 8;

    // GL wants the bottom row first; FreeType gives the top row first.
    rows.assign(static_cast<size_t>(stride) * static_cast<size_t>(height > 0 ? height : 1), 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
        if (bitmap.pitch < 0)
            source = bitmap.buffer + static_cast<long>(height - 1 - y) * -bitmap.pitch;
        std::memcpy(&rows[static_cast<size_t>((height - 1 - y) * stride)], source, static_cast<size_t>(stride));
    }

    // A blank glyph still gets a valid pointer: the raster position must
    // move on for spaces too.
    glNewList(list, GL_COMPILE);
    glBitmap(width, height, static_cast<GLfloat>(-slot->bitmap_left), static_cast<GLfloat>(height - slot->bitmap_top),
             static_cast<GLfloat>(slot->advance.x >> 6), 0.0f, rows.data());
    glEndList();
}

} // namespace

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCSTR faceName)
{
    HFONT font = nullptr;
    if (!injectedFailure("CreateFontA")) {
        font = new HFONT__();
        font->height = height;
        font->weight = weight;
        font->italic = italic != 0;
        std::snprintf(font->face, sizeof font->face, "%s", faceName ? faceName : "");
    }
    traceCall("CreateFontA(%d, %d, %d, %d, %d, %u, %u, %u, %u, %u, %u, %u, %u, \"%s\") = %s", height, width,
              escapement, orientation, weight, italic, underline, strikeOut, charSet, outPrecision, clipPrecision,
              quality, pitchAndFamily, faceName ? faceName : "", font ? "font" : "NULL");
    return font;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object)
{
    HGDIOBJ previous = nullptr;
    if (dc != nullptr && object != nullptr) {
        previous = dc->font != nullptr ? dc->font : &systemFont;
        dc->font = object;
    }
    traceCall("SelectObject(%s, %s) = %s", dc ? "dc" : "NULL",
              object == nullptr ? "NULL" : (object == &systemFont ? "system font" : "font"),
              previous == nullptr ? "NULL" : (previous == &systemFont ? "system font" : "font"));
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object)
{
    BOOL result = FALSE;
    if (isCreatedFont(object)) {
        delete static_cast<HFONT__*>(object);
        result = TRUE;
    }
    traceCall("DeleteObject(%s) = %s", object ? "font" : "NULL", result ? "TRUE" : "FALSE");
    return result;
}

BOOL WINAPI wglUseFontBitmapsA(HDC dc, DWORD first, DWORD count, DWORD listBase)
{
    BOOL result = FALSE;
    const HFONT__* font = nullptr;
    if (dc != nullptr)
        font = dc->font != nullptr ? static_cast<const HFONT__*>(dc->font) : &systemFont;

    char path[1024];
    int faceIndex = 0;
    if (font != nullptr && !injectedFailure("wglUseFontBitmapsA") && matchFontFile(*font, path, sizeof path, &faceIndex) &&
        (freetype != nullptr || FT_Init_FreeType(&freetype) == 0)) {
        FT_Face face = nullptr;
        if (FT_New_Face(freetype, path, faceIndex, &face) == 0) {
            if (setPixelHeight(face, font->height)) {
                GLint alignment = 4;
                glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                std::vector<GLubyte> rows;
                result = TRUE;
                for (DWORD i = 0; i < count; ++i) {
                    // Character codes are the font's ANSI codes; below 256
                    // they are also the Unicode code points we ask for.
                    if (FT_Load_Char(face, first + i, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
                        result = FALSE;
                        continue;
                    }
                    compileGlyph(face, listBase + i, rows);
                }
                glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
            }
            FT_Done_Face(face);
        }
    }
    traceCall("wglUseFontBitmapsA(%s, %u, %u, %u) = %s", dc ? "dc" : "NULL", first, count, listBase,
              result ? "TRUE" : "FALSE");
    return result;
}
