// The measures every stroking path shares.
#include "line_attributes.h"

float OutwardSign(const POINT* points, int count) {
    double area = 0;
    for (int i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    return area < 0 ? -1.0f : 1.0f;
}

double ArrowPullBack(int lengthClass) {
    switch (lengthClass) {
    case 1: return 1.0;
    case 2: return 1.6667;
    case 3: return 3.0;
    default: return 0.0;
    }
}
