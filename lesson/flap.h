// Drawing a piece of paper: a white fill and its black outline.
#pragma once

#include "platform/gl.h"

#include <initializer_list>

struct PaperPoint {
    float x, y, z;
};

// White (1, 1, 1), then one block of `mode` (GL_TRIANGLES or GL_QUADS) with
// the vertices in the order given.
void drawFill(GLenum mode, std::initializer_list<PaperPoint> vertices);

// Black (0, 0, 0), then GL_LINES around the corners in order, closing back
// to the first: c1-c2, c2-c3, ..., cn-c1.
void drawOutline(std::initializer_list<PaperPoint> corners);

// Black (0, 0, 0), then GL_LINES with the vertices exactly as given, two per
// segment.
void drawSegments(std::initializer_list<PaperPoint> ends);
