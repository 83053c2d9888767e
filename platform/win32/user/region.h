// A set of pixels as a list of rectangles, for update and clip areas (pixman regions).
#pragma once

#include <win32/types.h>

#include <pixman.h>

#include <vector>

namespace pd::user {

class Region {
public:
    Region();
    explicit Region(const RECT& rect);
    Region(const Region& other);
    Region& operator=(const Region& other);
    ~Region();

    bool empty() const;
    RECT bounds() const;
    std::vector<RECT> rects() const;
    bool contains(int x, int y) const;

    void clear();
    void add(const RECT& rect);
    void add(const Region& other);
    void intersect(const RECT& rect);
    void intersect(const Region& other);
    void subtract(const RECT& rect);
    void subtract(const Region& other);
    void offset(int dx, int dy);

    const pixman_region32_t* raw() const { return &region_; }

private:
    pixman_region32_t region_;
};

}  // namespace pd::user
