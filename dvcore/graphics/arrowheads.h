// Arrowheads at the ends of stroked lines: figures built in a local frame at the tip
// and turned to the line's direction, filled with the line's brush.
#pragma once

#include <windows.h>

#include <vector>

// Styles of the ordinary line record (1 none) and of the kind-6 record (7 to 18).
inline constexpr int kArrowTriangle = 2;
inline constexpr int kArrowOpen = 3;
inline constexpr int kArrowStealth = 4;
inline constexpr int kArrowDiamond = 5;
inline constexpr int kArrowOval = 6;
inline constexpr int kArrowFirstEx = 7;
inline constexpr int kArrowLastEx = 18;

// Size of a length or width class 1 to 3 in pen widths; 0 for any other class.
double ArrowClassFactor(int sizeClass);

// The figure of a style in the local frame at the tip (x axis towards the tip), as
// drawn before turning; the ovals give their bounding box as two points. Empty when
// the style or its classes are refused. For the kind-6 styles lengthClass is unused
// and widthClass is the arrowhead's length in pixels.
std::vector<POINT> ArrowheadFigure(POINT tip, int penWidth, int style, int lengthClass, int widthClass);

// 1 when drawn; 0 for a style outside 2 to 18, a class outside 1 to 3 for styles 2 to
// 6, or a lack of memory. The previous pen and brush are selected back.
int DrawArrowhead(HDC dc, int referenceX, int referenceY, int tipX, int tipY, int penWidth, HBRUSH brush, int style,
                  int lengthClass, int widthClass);
