// Drawing primitives of the ST-map page: rotated points, ellipses, rings,
// filled discs and hatched areas, in print-bitmap coordinates with a
// vertical scale of 4 (a vector (dx, dy) turns as (dx, 4 dy)), so that
// rotations look right on paper whose line pitch across differs from the
// pitch along. Angles in degrees; below 0.01 in magnitude means none.
#pragma once

// out = the point (x, y) turned about (cx, cy).
void RotatePoint(int* out, int x, int y, int cx, int cy, double angle);
// Midpoint ellipse with half axes rx, ry; mode 1 draws the whole ellipse,
// 2 to 5 one quadrant each.
void DrawEllipseArc(int cx, int cy, int rx, int ry, int mode, double angle);
// Three outlines with x half axes r - 6, r - 4, r - 2.
void DrawEllipseRing(int cx, int cy, int r, int ry, int mode, double angle);
// Outlines of y half axis 1 .. n: a filled ellipse.
void FillEllipse(int cx, int cy, int rx, int n, int mode, double angle);
// Hatches the area between the polyline of six points {x, y} and the level
// line y = level, a line every 8 dots across.
void HatchUnderPolyline(const int (*points)[2], int base, int level);
