// Captures what a drawing function sends to GL, through GL feedback mode,
// and gives every vertex back in the coordinates of the frame the function
// was called in (for the fold steps: the paper frame). The lesson's tests
// check the folds' geometry with it, and the exporter reads the folds'
// motion from it to draw the diagrams' symbols.
//
// Filled triangles come back as `polygon` primitives of three vertices (a quad
// as two), each GL_LINES segment as one `line` primitive of two vertices, in
// the order they were drawn, each vertex with its colour.
#pragma once

#include "platform/gl.h"

#include <vector>

enum class PrimitiveKind { polygon, line, point, other };

struct CapturedVertex {
    float x, y, z;    // in the frame the drawing function was called in
    float r, g, b, a; // colour as GL used it
};

struct CapturedPrimitive {
    PrimitiveKind kind;
    std::vector<CapturedVertex> vertices;
    float marker = -1.0f; // the last glPassThrough value before it, -1 for none
};

struct Capture {
    std::vector<CapturedPrimitive> primitives;
    GLint stackDepthBefore = 0;
    GLint stackDepthAfter = 0;
    bool matrixRestored = false; // modelview top after the call equals the one before
    bool overflow = false;       // the feedback buffer was too small
    GLenum error = GL_NO_ERROR;  // first GL error seen after the call

    bool complete() const { return !overflow && error == GL_NO_ERROR; }
    int vertexCount() const;
};

// Runs `draw` once in feedback mode and returns what it drew. The current
// colour is set to red beforehand (the colour the HUD leaves behind), so a
// block that relies on a colour it never set shows up as red. Vertices within
// 60 units of the origin come back unclipped, to about 1e-5.
Capture captureDrawing(void (*draw)());
