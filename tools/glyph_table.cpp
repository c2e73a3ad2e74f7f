// ambrel_glyph_table FILE: writes the web build's glyph table
// (platform/web/glyph_table.inc): the glyphs of the program's font as the
// Linux build's glyph code renders them (fontconfig, FreeType). The test
// platform.glyph_table_current compares its output with the committed
// file; to remake that file, run it with platform/web/glyph_table.inc.
//
// Exit status: 0 written; 1 the font gives no glyphs or the file cannot be
// written (the reason on standard error, no file left); 2 bad usage.
#include "platform/internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The font of the program's text (render/text.cpp): CreateFontA(-24, ...,
// FW_BOLD, ..., "Courier New"), characters 32 to 127.
const HFONT__ programFont = {-24, FW_BOLD, false, "Courier New"};
const int firstCharacter = 32;
const int characterCount = 96;

std::string tableText(const std::vector<GlyphBitmap>& glyphs)
{
    std::string text =
        "// Made by tools/glyph_table.cpp (ambrel_glyph_table) from the glyphs of the\n"
        "// Linux build; do not edit. The glyphs of \"Courier New\" bold at a height\n"
        "// of -24, characters 32 to 127, rows bottom-up.\n";
    char line[160];
    std::snprintf(line, sizeof line, "const WebGlyphFont webGlyphFont = {\"%s\", %d, %d, %s, %d, %d};\n",
                  programFont.face, programFont.height, programFont.weight, programFont.italic ? "true" : "false",
                  firstCharacter, characterCount);
    text += line;
    text += "const WebGlyph webGlyphs[] = {\n";
    int offset = 0;
    for (int i = 0; i < characterCount; ++i) {
        const GlyphBitmap& g = glyphs[static_cast<size_t>(i)];
        std::snprintf(line, sizeof line, "    {%s, %d, %d, %d, %d, %d, %d}, // %d\n", g.loaded ? "true" : "false",
                      g.width, g.height, g.left, g.top, g.advance, offset, firstCharacter + i);
        text += line;
        offset += static_cast<int>(g.rows.size());
    }
    text += "};\nconst unsigned char webGlyphRows[] = {\n";
    int column = 0;
    for (const GlyphBitmap& g : glyphs) {
        for (unsigned char byte : g.rows) {
            std::snprintf(line, sizeof line, "%s0x%02x,", column == 0 ? "    " : " ", byte);
            text += line;
            if (++column == 12) {
                text += "\n";
                column = 0;
            }
        }
    }
    if (column != 0)
        text += "\n";
    // A table of only blank glyphs still has one byte.
    text += offset == 0 ? "    0,\n};\n" : "};\n";
    return text;
}

bool writeFile(const char* path, const std::string& text)
{
    const std::string temporary = std::string(path) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "ambrel_glyph_table: cannot write %s: %s\n", temporary.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int error = errno;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "ambrel_glyph_table: cannot write %s: %s\n", temporary.c_str(), std::strerror(error));
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path) != 0) {
        std::fprintf(stderr, "ambrel_glyph_table: cannot rename %s to %s: %s\n", temporary.c_str(), path,
                     std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ambrel_glyph_table FILE\n");
        return 2;
    }
    std::vector<GlyphBitmap> glyphs;
    if (!fontGlyphs(programFont, firstCharacter, characterCount, glyphs)) {
        std::fprintf(stderr, "ambrel_glyph_table: the font \"%s\" bold gives no glyphs\n", programFont.face);
        return 1;
    }
    return writeFile(argv[1], tableText(glyphs)) ? 0 : 1;
}
