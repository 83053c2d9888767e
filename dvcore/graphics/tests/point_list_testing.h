// Test helpers: comparing and printing points, taking ownership of returned lists.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <ostream>
#include <vector>

inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const POINT& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

using PointList = std::vector<POINT>;

// Copies a returned list and frees it; an empty list for null.
// The count is a reference, read here: in Take(Generate(..., &n), n) the arguments are
// evaluated in no fixed order, so a count taken by value may be read before the
// generator has set it.
inline PointList Take(POINT* points, const int& count) {
    PointList list;
    if (points) list.assign(points, points + count);
    std::free(points);
    return list;
}

// Runs an outline generator with the given adjustments and takes its list.
template <typename Generator>
PointList Generate(Generator generator, RECT rect, std::vector<float> adjust, BYTE flipH = 0,
                   BYTE flipV = 0) {
    int n = 0;
    POINT* p = generator(rect, static_cast<int>(adjust.size()), adjust.data(), flipH, flipV, &n);
    return Take(p, n);
}
