#include "lesson/flap.h"

static void sendVertices(std::initializer_list<PaperPoint> points)
{
    for (const PaperPoint& p : points)
        glVertex3f(p.x, p.y, p.z);
}

void drawFill(GLenum mode, std::initializer_list<PaperPoint> vertices)
{
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(mode);
    sendVertices(vertices);
    glEnd();
}

void drawOutline(std::initializer_list<PaperPoint> corners)
{
    glColor3f(0.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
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
    glBegin(GL_LINES);
    sendVertices(ends);
    glEnd();
}
