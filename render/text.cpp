#include "render/text.h"

#include "state/program_state.h"
#include "platform/gl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

uint32_t fontBase = 0;

namespace {
const int glyphCount = 96;
const int firstGlyph = 32;
} // namespace

bool buildFont()
{
    fontBase = glGenLists(glyphCount);

    HFONT font = CreateFontA(-24, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_DONTCARE | DEFAULT_PITCH, "Courier New");
    HGDIOBJ previousFont = SelectObject(deviceContext, font);
    const BOOL built = wglUseFontBitmapsA(deviceContext, firstGlyph, glyphCount, fontBase);
    SelectObject(deviceContext, previousFont);
    DeleteObject(font);
    // No list names (glGenLists gives 0), or glyphs that were not made:
    // the text cannot be drawn.
    return fontBase != 0 && built;
}

void freeFont()
{
    glDeleteLists(fontBase, glyphCount);
}

void printText(const char* format, ...)
{
    if (format == nullptr)
        return;

    // Longer texts are cut at the buffer's end; vsnprintf always terminates.
    char text[256];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written < 0)
        text[0] = '\0';

    glPushAttrib(GL_LIST_BIT);
    // Offsets the base so that a byte picks its own glyph: 'A' is 65, which gives list fontBase +
    // 33.
    glListBase(fontBase - firstGlyph);
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    glPopAttrib();
}
