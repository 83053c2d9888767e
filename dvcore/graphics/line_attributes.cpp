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

bool PulledEndsCrossed(const POINT* given, const POINT* pulled, int count, BOOL closed) {
    if (closed || !given || !pulled || count < 2)
        return false;
    const POINT first = given[0], last = given[count - 1];
    if (first.x == last.x && first.y == last.y)
        return false;
    for (int i = 1; i < count - 1; ++i) {
        const POINT p = given[i];
        if ((p.x != first.x || p.y != first.y) && (p.x != last.x || p.y != last.y))
            return false;  // a bend: each head pulls back along its own stretch
    }
    const double gx = double(last.x) - first.x, gy = double(last.y) - first.y;
    const double px = double(pulled[count - 1].x) - pulled[0].x, py = double(pulled[count - 1].y) - pulled[0].y;
    return gx * px + gy * py <= 0;
}
