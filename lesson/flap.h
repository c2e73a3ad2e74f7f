// Drawing a piece of paper: a white fill and its black outline.
#pragma once

#include "platform/gl.h"

#include <cstdint>
#include <initializer_list>

struct PaperPoint {
    float x, y, z;
};

// A caller that draws the paper's two sides in two colours (the exporter)
// sets this; the program sets none. It is called before every block of
// the pieces: with true before a fill (once its colour is set), with false
// before outlines.
extern void (*paperBlockHook)(bool fill);

// White (1, 1, 1), then one block of `mode` (GL_TRIANGLES or GL_QUADS) with
// the vertices in the order given.
void drawFill(GLenum mode, std::initializer_list<PaperPoint> vertices);

// Black (0, 0, 0), then GL_LINES around the corners in order, closing back
// to the first: c1-c2, c2-c3, ..., cn-c1.
void drawOutline(std::initializer_list<PaperPoint> corners);

// Black (0, 0, 0), then GL_LINES with the vertices exactly as given, two per
// segment.
void drawSegments(std::initializer_list<PaperPoint> ends);

// A flap with three corners: the white GL_TRIANGLES fill a, b, c, then its
// black outline a-b, b-c, c-a with every vertex moved by `outlineLift` in z.
void drawFlap(PaperPoint a, PaperPoint b, PaperPoint c, float outlineLift);

// A flap with four corners: a GL_QUADS fill a, b, c, d, then the outline
// a-b, b-c, c-d, d-a moved by `outlineLift` in z.
void drawFlap(PaperPoint a, PaperPoint b, PaperPoint c, PaperPoint d, float outlineLift);

// One GL_TRIANGLES block in whatever colour is current: for the fills that
// share a colour call made earlier in the same drawing operation.
void drawTriangles(std::initializer_list<PaperPoint> vertices);

// Rotation by whole degrees about (x, y, z); the angle becomes a float only
// here. A turn the other way is asked for with the negated integer.
void rotateBy(int32_t degrees, float x, float y, float z);
