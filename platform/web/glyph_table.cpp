// The glyph source of the web build: the glyph table made from the Linux
// build's glyphs (glyph_table.inc), for the one font it holds.
#include "platform/web/glyph_table.h"

#include "platform/internal.h"

#include <cctype>

#include "platform/web/glyph_table.inc"

namespace {

bool sameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

} // namespace

void prepareFontGlyphs()
{
    // The table is compiled into the program: nothing is read at run time.
}

bool fontGlyphs(const HFONT__& font, DWORD first, DWORD count, std::vector<GlyphBitmap>& glyphs)
{
    const WebGlyphFont& table = webGlyphFont;
    const bool bold = font.weight >= 600;
    if (!sameName(font.face, table.face) || font.height != table.height || bold != (table.weight >= 600) ||
        font.italic != table.italic) {
        platformError("font \"%s\" %s at %d: the page has only the glyphs of \"%s\" %s at %d; text is not drawn",
                      font.face, bold ? "bold" : "regular", font.height, table.face,
                      table.weight >= 600 ? "bold" : "regular", table.height);
        return false;
    }
    glyphs.assign(count, GlyphBitmap());
    for (DWORD i = 0; i < count; ++i) {
        const long index = static_cast<long>(first + i) - table.first;
        if (index < 0 || index >= table.count)
            continue; // not in the table: not loaded
        const WebGlyph& g = webGlyphs[index];
        GlyphBitmap& glyph = glyphs[i];
        glyph.loaded = g.loaded;
        glyph.width = g.width;
        glyph.height = g.height;
        glyph.left = g.left;
        glyph.top = g.top;
        glyph.advance = g.advance;
        const size_t bytes = static_cast<size_t>((g.width + 7) / 8) * static_cast<size_t>(g.height);
        glyph.rows.assign(webGlyphRows + g.offset, webGlyphRows + g.offset + bytes);
    }
    return true;
}
