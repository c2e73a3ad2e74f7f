// Fonts and bitmap glyph lists: CreateFontA, SelectObject, DeleteObject and
// wglUseFontBitmapsA. The glyphs come from the platform's glyph source
// (fontGlyphs: FreeType on Linux, a table made by it for the web) as 1-bit
// bitmaps; each becomes one display list that draws its bitmap at the
// raster position and moves it on by the glyph's advance.
#include "platform/gl.h"
#include "platform/internal.h"

#include <cstdio>
#include <new>
#include <vector>

namespace {

// What a device context holds before any font is selected into it.
HFONT__ systemFont = {-16, FW_NORMAL, false, "System"};

bool isCreatedFont(HGDIOBJ object)
{
    return object != nullptr && object != &systemFont;
}

void compileGlyph(const GlyphBitmap& glyph, GLuint list)
{
    // A blank glyph still gets a valid pointer: the raster position must
    // move on for spaces too.
    static const GLubyte blank = 0;
    glNewList(list, GL_COMPILE);
    glBitmap(glyph.width, glyph.height, static_cast<GLfloat>(-glyph.left),
             static_cast<GLfloat>(glyph.height - glyph.top), static_cast<GLfloat>(glyph.advance), 0.0f,
             glyph.rows.empty() ? &blank : glyph.rows.data());
    glEndList();
}

} // namespace

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCSTR faceName)
{
    HFONT font = nullptr;
    if (!injectedFailure("CreateFontA")) {
        font = new (std::nothrow) HFONT__();
        if (font == nullptr) {
            platformError("not enough memory for a font");
        } else {
            font->height = height;
            font->weight = weight;
            font->italic = italic != 0;
            std::snprintf(font->face, sizeof font->face, "%s", faceName ? faceName : "");
        }
    }
    traceCall("CreateFontA(%d, %d, %d, %d, %d, %u, %u, %u, %u, %u, %u, %u, %u, \"%s\") = %s", height, width, escapement,
              orientation, weight, italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality,
              pitchAndFamily, faceName ? faceName : "", font ? "font" : "NULL");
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

    std::vector<GlyphBitmap> glyphs;
    bool made = false;
    bool noFont = false;
    if (font != nullptr && !injectedFailure("wglUseFontBitmapsA")) {
        try {
            made = fontGlyphs(*font, first, count, glyphs);
            noFont = !made;
        } catch (const std::bad_alloc&) {
            platformError("not enough memory for the %u glyphs of font \"%s\"", count, font->face);
        }
    }
    if (noFont) {
        // No usable font at all: the glyph source has said that the text is
        // not drawn. The lists are made empty, so that the program runs on
        // without its text, as with a font that has no ink.
        for (DWORD i = 0; i < count; ++i) {
            glNewList(listBase + i, GL_COMPILE);
            glEndList();
        }
        result = TRUE;
    }
    if (made) {
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        result = TRUE;
        for (DWORD i = 0; i < count; ++i) {
            if (!glyphs[i].loaded) {
                result = FALSE;
                continue;
            }
            compileGlyph(glyphs[i], listBase + i);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    traceCall("wglUseFontBitmapsA(%s, %u, %u, %u) = %s", dc ? "dc" : "NULL", first, count, listBase,
              result ? "TRUE" : "FALSE");
    return result;
}
