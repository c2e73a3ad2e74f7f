/*
 * Runs a drawing function in GL feedback mode under a fixed projection and tilt, then undoes both
 * on the returned window coordinates. captureDrawing sets up the state, calls the function and
 * passes the float buffer to parseFeedback, which walks its tokens and turns each vertex back with
 * readVertex. loadView and readVertex both rely on viewTurn, and the projection and readVertex
 * both rely on volume and viewportSize, so a change to one side must be matched on the other. A GL
 * context must be current.
 */
#include "lesson/drawing_capture.h"

#include <cmath>

namespace {

// Orthographic volume half-size and viewport size: window x = 512 + 8 * eye x,
// so eye coordinates come back from window coordinates with little rounding.
const double volume = 64.0;
const GLint viewportSize = 1024;

// A fixed, lopsided view of the frame under test, so that no flap is seen
// edge-on (a triangle with zero area in the window could be dropped before
// feedback): 23 degrees about the axis (1, 2, 3). Vertices are turned back
// into the frame with the transpose.
struct ViewTurn {
    double m[3][3]; // m[row][col]
};

ViewTurn makeViewTurn()
{
    const double angle = 23.0 * 3.14159265358979323846 / 180.0;
    // 1 + 4 + 9 = 14, so dividing by this root makes the axis a unit vector, without which the
    // matrix would not be a pure rotation.
    const double length = std::sqrt(14.0);
    const double a[3] = {1.0 / length, 2.0 / length, 3.0 / length};
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    ViewTurn t{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            t.m[row][col] = a[row] * a[col] * (1.0 - c) + (row == col ? c : 0.0);
    // The loop gave the symmetric part of the rotation; these six terms add the sine part, with
    // opposite signs across the diagonal.
    t.m[0][1] -= a[2] * s;
    t.m[0][2] += a[1] * s;
    t.m[1][0] += a[2] * s;
    t.m[1][2] -= a[0] * s;
    t.m[2][0] -= a[1] * s;
    t.m[2][1] += a[0] * s;
    return t;
}

const ViewTurn viewTurn = makeViewTurn();

const int feedbackFloats = 1 << 16;

int valuesPerToken(GLfloat token)
{
    switch (static_cast<GLint>(token)) {
    case GL_POINT_TOKEN:
    case GL_BITMAP_TOKEN:
    case GL_DRAW_PIXEL_TOKEN:
    case GL_COPY_PIXEL_TOKEN: return 1;
    case GL_LINE_TOKEN:
    case GL_LINE_RESET_TOKEN: return 2;
    // A polygon lands here too: its vertex count is not fixed but stands in the buffer, where
    // parseFeedback reads it.
    default: return 0;
    }
}

PrimitiveKind kindOf(GLfloat token)
{
    switch (static_cast<GLint>(token)) {
    case GL_POLYGON_TOKEN: return PrimitiveKind::polygon;
    case GL_LINE_TOKEN:
    case GL_LINE_RESET_TOKEN: return PrimitiveKind::line;
    case GL_POINT_TOKEN: return PrimitiveKind::point;
    default: return PrimitiveKind::other;
    }
}

void loadView()
{
    // GL takes matrices column by column, hence the index col * 4 + row.
    GLfloat m[16] = {};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m[col * 4 + row] = static_cast<GLfloat>(viewTurn.m[row][col]);
    m[15] = 1.0f;
    glLoadMatrixf(m);
}

bool viewIsCurrent()
{
    // The expected matrix takes the same way through GL as the one under test, so the exact
    // comparison is not upset by rounding. The push and pop keep the current matrix in place.
    GLfloat now[16];
    GLfloat expected[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, now);
    glPushMatrix();
    loadView();
    glGetFloatv(GL_MODELVIEW_MATRIX, expected);
    glPopMatrix();
    for (int i = 0; i < 16; ++i)
        if (now[i] != expected[i])
            return false;
    return true;
}

// One feedback vertex (x, y, z in the window, then RGBA) back into the frame.
CapturedVertex readVertex(const GLfloat* v)
{
    // Undoes viewport and projection: window x 512 gives 512 / 1024 * 2 - 1 = 0, and 1024 gives
    // 64. Depth grows away from the eye while eye z falls, hence the minus sign: depth 0 is z 64
    // and depth 1 is z -64.
    double eye[3] = {
        (static_cast<double>(v[0]) / viewportSize * 2.0 - 1.0) * volume,
        (static_cast<double>(v[1]) / viewportSize * 2.0 - 1.0) * volume,
        -(static_cast<double>(v[2]) * 2.0 - 1.0) * volume,
    };
    double frame[3];
    // Summing over rows applies the transpose, which for a rotation is its inverse.
    for (int col = 0; col < 3; ++col)
        frame[col] = viewTurn.m[0][col] * eye[0] + viewTurn.m[1][col] * eye[1] + viewTurn.m[2][col] * eye[2];
    return {static_cast<float>(frame[0]),
            static_cast<float>(frame[1]),
            static_cast<float>(frame[2]),
            v[3],
            v[4],
            v[5],
            v[6]};
}

std::vector<CapturedPrimitive> parseFeedback(const std::vector<GLfloat>& buffer, int used)
{
    const int stride = 7; // GL_3D_COLOR in RGBA mode
    std::vector<CapturedPrimitive> primitives;
    int i = 0;
    float marker = -1.0f;
    while (i < used) {
        GLfloat token = buffer[i++];
        // A pass-through token carries one value, which marks the primitives after it until
        // another replaces it.
        if (static_cast<GLint>(token) == GL_PASS_THROUGH_TOKEN) {
            marker = buffer[i++];
            continue;
        }
        int count = valuesPerToken(token);
        // A triangle takes 23 floats: the token, the count 3 and three vertices of 7.
        if (static_cast<GLint>(token) == GL_POLYGON_TOKEN)
            count = static_cast<int>(buffer[i++]);
        CapturedPrimitive primitive{kindOf(token), {}, marker};
        for (int k = 0; k < count && i + stride <= used; ++k, i += stride)
            primitive.vertices.push_back(readVertex(&buffer[i]));
        primitives.push_back(primitive);
    }
    return primitives;
}

} // namespace

int Capture::vertexCount() const
{
    int count = 0;
    for (const CapturedPrimitive& p : primitives)
        count += static_cast<int>(p.vertices.size());
    return count;
}

Capture captureDrawing(void (*draw)())
{
    Capture capture;
    std::vector<GLfloat> buffer(feedbackFloats);

    GLint savedViewport[4];
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    glViewport(0, 0, viewportSize, viewportSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-volume, volume, -volume, volume, -volume, volume);
    glMatrixMode(GL_MODELVIEW);
    loadView();
    glColor3f(1.0f, 0.0f, 0.0f);
    // Clears errors left from before, so that they are not reported as the drawing function's.
    while (glGetError() != GL_NO_ERROR) {
    }

    // GL accepts the buffer only while it is not already in feedback mode, so this comes before
    // the switch.
    glFeedbackBuffer(feedbackFloats, GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &capture.stackDepthBefore);
    draw();
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &capture.stackDepthAfter);
    capture.error = glGetError();
    while (glGetError() != GL_NO_ERROR) {
    }
    // Leaving feedback mode returns the number of floats written, or a negative number when they
    // did not fit.
    GLint used = glRenderMode(GL_RENDER);

    capture.overflow = used < 0;
    capture.matrixRestored = capture.stackDepthAfter == capture.stackDepthBefore && viewIsCurrent();
    if (!capture.overflow)
        capture.primitives = parseFeedback(buffer, used);

    // Leave the context as the next capture expects it, whatever `draw` did.
    glMatrixMode(GL_MODELVIEW);
    // Removes the matrices the function pushed without popping.
    for (GLint depth = capture.stackDepthAfter; depth > capture.stackDepthBefore; --depth)
        glPopMatrix();
    glLoadIdentity();
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    while (glGetError() != GL_NO_ERROR) {
    }
    return capture;
}
