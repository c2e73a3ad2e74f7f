// Bitmap text: one display list per character 32..127, made from a system
// font for the current rendering context.
#pragma once

#include <cstdint>

extern uint32_t fontBase;

// False when the lists could not be made or the font gave no glyphs.
bool buildFont();
void freeFont();
void printText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
