// The line record of shape outlines and the measures every stroking path shares.
#pragma once

#include <windows.h>

#include <vector>

// The line record as the drawing facade fills it (32-bit slots; the eighth is unused).
struct ShapeLineAttributes {
    int dashStyle;         // 1 to 9; -2 a pattern line
    int compoundStyle;     // 1 single ... 5 thick between thin; -2 no line
    COLORREF lineColor;
    COLORREF patternBackColor;
    int patternType;       // 1 to 48; -2 none
    float lineTransparency;
    float lineWidth;       // device pixels
    int reserved;
    int beginArrowStyle, beginArrowLengthClass, beginArrowWidthClass;
    int endArrowStyle, endArrowLengthClass, endArrowWidthClass;
};

inline constexpr int kLineNone = -2;
inline constexpr float kMaxLineWidth = 1584.0f;

// How far a triangle or stealth arrowhead pulls the line end back, in line widths.
double ArrowPullBack(int lengthClass);
// True when an open outline of one straight stretch (every point on the segment from its first
// to its last) had its ends pulled back under its arrowheads until they met or passed each other:
// the whole line then lies under its heads, and a stroke would only poke out of a tip.
bool PulledEndsCrossed(const POINT* given, const POINT* pulled, int count, BOOL closed);
// The outline without the points that lie within half a pixel of the chord (a segment) between the
// points kept on either side; its first and last points stay. Offset outlines are made from it.
std::vector<POINT> WithoutChordPoints(const POINT* points, int count);
// The offset sign that moves a polygon's edges outwards, whichever way it winds.
float OutwardSign(const POINT* points, int count);
