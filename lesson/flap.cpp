/*
 * Sends pieces of paper to GL, each fill or outline as its own glBegin block. drawFlap joins a
 * fill and a lifted outline; the other functions send one block each. The hook is called through
 * noteBlock after any colour call, so a colour it sets holds for the block, and before glBegin,
 * since few GL calls are allowed inside a block.
 */
#include "lesson/flap.h"

void (*paperBlockHook)(bool fill) = nullptr;

static void noteBlock(bool fill)
{
    if (paperBlockHook != nullptr)
        paperBlockHook(fill);
}

static void sendVertices(std::initializer_list<PaperPoint> points)
{
    for (const PaperPoint& p : points)
        glVertex3f(p.x, p.y, p.z);
}

void drawFill(GLenum mode, std::initializer_list<PaperPoint> vertices)
{
    glColor3f(1.0f, 1.0f, 1.0f);
    noteBlock(true);
    glBegin(mode);
    sendVertices(vertices);
    glEnd();
}

void drawOutline(std::initializer_list<PaperPoint> corners)
{
    glColor3f(0.0f, 0.0f, 0.0f);
    noteBlock(false);
    glBegin(GL_LINES);
    // The last corner is paired with the first: corners a, b, c send a, b, b, c, c, a, which is
    // six vertices for three lines.
    const PaperPoint* first = corners.begin();
    for (const PaperPoint* p = first; p != corners.end(); ++p) {
        const PaperPoint* next = (p + 1 == corners.end()) ? first : p + 1;
        glVertex3f(p->x, p->y, p->z);
        glVertex3f(next->x, next->y, next->z);
    }
    glEnd();
}

void drawSegments(std::initializer_list<PaperPoint> ends)
{
    glColor3f(0.0f, 0.0f, 0.0f);
    noteBlock(false);
    glBegin(GL_LINES);
    sendVertices(ends);
    glEnd();
}

// `p` moved by `dz` along z: an outline lifted off its fill.
static PaperPoint liftPoint(PaperPoint p, float dz)
{
    return {p.x, p.y, p.z + dz};
}

void drawFlap(PaperPoint a, PaperPoint b, PaperPoint c, float outlineLift)
{
    drawFill(GL_TRIANGLES, {a, b, c});
    drawOutline({liftPoint(a, outlineLift), liftPoint(b, outlineLift), liftPoint(c, outlineLift)});
}

void drawFlap(PaperPoint a, PaperPoint b, PaperPoint c, PaperPoint d, float outlineLift)
{
    drawFill(GL_QUADS, {a, b, c, d});
    drawOutline(
        {liftPoint(a, outlineLift), liftPoint(b, outlineLift), liftPoint(c, outlineLift), liftPoint(d, outlineLift)});
}

void drawTriangles(std::initializer_list<PaperPoint> vertices)
{
    // No colour is set here, so one set by the hook stays current for later blocks too.
    noteBlock(true);
    glBegin(GL_TRIANGLES);
    sendVertices(vertices);
    glEnd();
}

void rotateBy(int32_t degrees, float x, float y, float z)
{
    glRotatef(static_cast<float>(degrees), x, y, z);
}
