// Ellipses, elliptic arcs, rounded rectangles, chords, pies and sine waves as integer
// point lists whose chords stay within a tolerance of the curve. Lists are malloc blocks
// owned by the caller; null (0 for the wave) when the count pointer is null or memory is out.
#pragma once

#include <windows.h>

// Longest list any flattening here produces; larger requests fail instead of allocating.
constexpr int kMaxFlattenPoints = 1 << 22;

POINT* FlattenEllipse(LONG left, LONG top, LONG right, LONG bottom, int* count, double tol);
POINT* FlattenArcPoints(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                        LONG endX, LONG endY, BYTE clockwise, int* count, double tol);
POINT* FlattenArcAngles(LONG left, LONG top, LONG right, LONG bottom, double startAngle,
                        double endAngle, BYTE clockwise, int* count, double tol);
POINT* FlattenEllipseRing(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                          LONG endX, LONG endY, BYTE clockwise, int* count, double tol);
POINT* FlattenRoundedRect(LONG left, LONG top, LONG right, LONG bottom, LONG cornerWidth,
                          LONG cornerHeight, int* count, double tol);
// Chord figure: the arc closed by its chord.
POINT* FlattenArcKind225(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                         LONG endX, LONG endY, BYTE clockwise, int* count, double tol);
// Pie figure: the arc closed through the centre.
POINT* FlattenArcKind224(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                         LONG endX, LONG endY, BYTE clockwise, int* count, double tol);

// Rotated forms: flattened at 0.01 and turned about the centre, or about the middle of
// the rectangle when none is given.
POINT* EllipsePolygon(LONG left, LONG top, LONG right, LONG bottom, const POINT* centre,
                      double angle, int* count);
POINT* ArcPolygon(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY, LONG endX,
                  LONG endY, BYTE clockwise, const POINT* centre, double angle, int* count);
POINT* RoundedRectPolygon(LONG left, LONG top, LONG right, LONG bottom, LONG cornerWidth,
                          LONG cornerHeight, const POINT* centre, double angle, int* count);
POINT* ArcKind225Polygon(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                         LONG endX, LONG endY, BYTE clockwise, const POINT* centre, double angle,
                         int* count);
POINT* ArcKind224Polygon(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                         LONG endX, LONG endY, BYTE clockwise, const POINT* centre, double angle,
                         int* count);

// One point per page unit along x (horizontal) or y; 0 for a wave without extent.
int SineWavePoints(double amplitude, double startAngle, double endAngle, LONG x1, LONG y1, LONG x2,
                   LONG y2, BYTE horizontal, POINT** list, int* count);

// Names other callers use for the same operations.
POINT* FlattenArcByAngles(LONG left, LONG top, LONG right, LONG bottom, double startAngle,
                          double endAngle, BYTE clockwise, int* count, double tol);
// As FlattenArcPoints, but equal start and end points give the whole ellipse through them.
POINT* FlattenArcSegment(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                         LONG endX, LONG endY, BYTE clockwise, int* count, double tol);
int WaveCurve(double amplitude, double startAngle, double endAngle, LONG x1, LONG y1, LONG x2,
              LONG y2, BYTE horizontal, POINT** list, int* count);
