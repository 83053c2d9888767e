// Stroking of the kind-6 line record: arrowheads sized in pixels and placed along the
// outline's curve, the line trimmed under them, and a custom two-kind dash pattern.
#pragma once

#include <windows.h>

// The kind-6 line record (32-bit slots, laid out as the facade fills them).
struct ShapeLineAttributesEx {
    int dashStyle;  // 9: the custom dash of the tail
    int compoundStyle;
    COLORREF lineColor;
    COLORREF patternBackColor;
    int patternType;
    float lineTransparency;
    float lineWidth;
    int reserved;
    int beginArrowStyle, beginArrowCentred, beginArrowLength;
    int endArrowStyle, endArrowCentred, endArrowLength;
    int dashKind;
    int firstDashCount, firstDashLength, secondDashCount, secondDashLength, dashGap;
};

inline constexpr int kCustomDash = 9;

// Arrowhead length factor K of a kind-6 style; 0 outside 7 to 18.
double Kind6ArrowFactor(int style);

// Dashes as MoveToEx and Polyline calls, inside the caller's path bracket. Lengths
// below 1 count as 1 and a negative gap as none, so the walk always moves on.
int DrawDashedPolyline(HDC dc, const POINT* points, int count, BOOL closed, int firstCount, int firstLength,
                       int secondCount, int secondLength, int gap);

// 1 when drawn; 0 when nothing or not all was drawn. A width that truncates to 0
// becomes 1.0 in the caller's record.
int StrokeOutlineEx(HDC dc, const POINT* points, int count, ShapeLineAttributesEx* line, BOOL closed);
