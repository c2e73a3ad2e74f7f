// Where a group of paper lands: the translations and rotations a drawing
// issues, composed in double precision in the order it issues them, so that
// a test can work out independently where each vertex should end up.
#pragma once

#include <cmath>

struct Point {
    double x, y, z;
};

inline const Point xAxis = {1, 0, 0};
inline const Point yAxis = {0, 1, 0};
inline const Point zAxis = {0, 0, 1};

// p -> m p + offset. The default is the frame the drawing is called in.
struct Placement {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Point offset = {0, 0, 0};

    Point place(Point p) const
    {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + offset.x,
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + offset.y,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + offset.z};
    }
};

inline Placement translated(Placement at, Point by)
{
    at.offset = at.place(by);
    return at;
}

// Counter-clockwise by `degrees` seen from the positive end of the unit
// `axis`, in the placement's own frame, as glRotate turns.
inline Placement rotated(const Placement& at, double degrees, Point axis)
{
    const double angle = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double u[3] = {axis.x, axis.y, axis.z};
    const double cross[3][3] = {{0, -axis.z, axis.y}, {axis.z, 0, -axis.x}, {-axis.y, axis.x, 0}};
    double turn[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            turn[i][j] = (i == j ? c : 0.0) + (1.0 - c) * u[i] * u[j] + s * cross[i][j];
    Placement out = at;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = at.m[i][0] * turn[0][j] + at.m[i][1] * turn[1][j] + at.m[i][2] * turn[2][j];
    return out;
}
