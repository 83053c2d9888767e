// Integer point lists and the plane transforms applied to them: distances, centroids,
// bounds, flips, rotations, rectangle anchors and the shadow/perspective transform.
// Every list returned here is one malloc block of exactly the stated count, freed by the
// caller with free.
#pragma once

#include <windows.h>

double PointDistance(const POINT* a, const POINT* b);
// For two equal points the direction is undefined; the first point is returned.
POINT PointAlongLine(const POINT* a, const POINT* b, float distance);
// Leaves cx and cy unwritten for a list without area (other than two points).
int PolygonCentroid(const POINT* points, int count, LONG* cx, LONG* cy);
LONG PolygonBounds(const POINT* points, int count, POINT* origin, SIZE* size);
POINT PointsMax(const POINT* points, int count);
POINT PointsMin(const POINT* points, int count);
void OffsetPoints(POINT* points, int count, LONG dx, LONG dy);
void NegatePointsForFlip(POINT* points, int count, BYTE flipH, BYTE flipV);
void MirrorPointsAbout(POINT* points, int count, const POINT* centre, BYTE flipH, BYTE flipV);

POINT* RotatePointArray(const POINT* points, int count, const POINT* centre, double angle);
// Without a centre the list turns about its centroid; a list without area turns about
// the centre of its bounds.
POINT* RotatePolygon(const POINT* points, int count, const POINT* centre, double angle);
POINT* RotatePolygonCopy(const POINT* points, int count, const POINT* centre, double angle);
POINT* RotateRectCorners(LONG left, LONG top, LONG right, LONG bottom, const POINT* centre,
                         double angle, int* count);
void RotateRectBounds(POINT* origin, SIZE* size, float angle, const POINT* centre);
void RotatePointAroundCenter(POINTS* point, const POINTS* centre, double angle);

POINT RectAnchorPoint(int index, const POINT* topLeft, const POINT* bottomRight);

// mode '0' offsets along +x, '1' along -x before turning by offsetAngle; any other mode
// applies no offset.
POINT* TransformPolygon(const POINT* points, int count, char mode, BYTE anchorIndex, float sx,
                        float sy, float skewX, float skewY, LONG offset, float offsetAngle,
                        float angle, const POINT* centre, const POINT* anchor);
