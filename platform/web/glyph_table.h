// The glyphs of the web build: the program's one font, made into data on
// Linux by tools/glyph_table.cpp from the glyphs the Linux build draws
// (glyph_table.inc, committed; a test checks that it is current), so that
// the page needs no font and its text is the desktop's to the pixel.
#pragma once

struct WebGlyphFont {
    const char* face; // the logical font it is for, as CreateFontA asks
    int height;
    int weight;
    bool italic;
    int first; // the first character code, and how many follow
    int count;
};

struct WebGlyph {
    bool loaded;
    int width, height, left, top, advance;
    int offset; // of its rows in webGlyphRows
};

extern const WebGlyphFont webGlyphFont;
extern const WebGlyph webGlyphs[];
extern const unsigned char webGlyphRows[];
