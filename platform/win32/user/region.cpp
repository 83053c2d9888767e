// Regions over pixman's rectangle lists.
#include "region.h"

namespace pd::user {
namespace {

// Keeps a set of pixels in one pixman region per object, initialised by every constructor and
// released by the destructor. RECT edges are turned into a corner plus unsigned width and height,
// so empty and reversed rectangles must be caught first: left 8 and right 5 would become a width
// of 4294967293. Set operations write back into the region they read, which pixman permits.
bool isEmptyRect(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

Region::Region() {
    pixman_region32_init(&region_);
}

Region::Region(const RECT& rect) {
    if (isEmptyRect(rect)) {
        pixman_region32_init(&region_);
    } else {
        pixman_region32_init_rect(&region_, rect.left, rect.top, static_cast<unsigned>(rect.right - rect.left),
                                  static_cast<unsigned>(rect.bottom - rect.top));
    }
}

Region::Region(const Region& other) {
    // pixman copies into an existing region and may reuse its storage, so the target must be
    // initialised first.
    pixman_region32_init(&region_);
    pixman_region32_copy(&region_, &other.region_);
}

Region& Region::operator=(const Region& other) {
    if (this != &other) {
        pixman_region32_copy(&region_, &other.region_);
    }
    return *this;
}

Region::~Region() {
    pixman_region32_fini(&region_);
}

bool Region::empty() const {
    return !pixman_region32_not_empty(&region_);
}

RECT Region::bounds() const {
    if (empty()) {
        return {0, 0, 0, 0};
    }
    const pixman_box32_t* box = pixman_region32_extents(&region_);
    return {box->x1, box->y1, box->x2, box->y2};
}

std::vector<RECT> Region::rects() const {
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&region_, &count);
    std::vector<RECT> out;
    out.reserve(static_cast<size_t>(count));
    // pixman keeps the boxes free of overlap and sorted from top to bottom, then left to right.
    for (int i = 0; i < count; ++i) {
        out.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    }
    return out;
}

bool Region::contains(int x, int y) const {
    // Right and bottom edges are outside, as with RECT.
    return pixman_region32_contains_point(&region_, x, y, nullptr) != 0;
}

void Region::clear() {
    pixman_region32_clear(&region_);
}

void Region::add(const RECT& rect) {
    if (!isEmptyRect(rect)) {
        pixman_region32_union_rect(&region_, &region_, rect.left, rect.top,
                                   static_cast<unsigned>(rect.right - rect.left),
                                   static_cast<unsigned>(rect.bottom - rect.top));
    }
}

void Region::add(const Region& other) {
    pixman_region32_union(&region_, &region_, &other.region_);
}

void Region::intersect(const RECT& rect) {
    // Nothing overlaps an empty rectangle, so the region is cleared, whereas add just ignores one.
    if (isEmptyRect(rect)) {
        clear();
        return;
    }
    pixman_region32_intersect_rect(&region_, &region_, rect.left, rect.top,
                                   static_cast<unsigned>(rect.right - rect.left),
                                   static_cast<unsigned>(rect.bottom - rect.top));
}

void Region::intersect(const Region& other) {
    pixman_region32_intersect(&region_, &region_, &other.region_);
}

void Region::subtract(const RECT& rect) {
    // The temporary selects the Region overload, and its constructor turns an empty rectangle into
    // an empty region that removes nothing.
    subtract(Region(rect));
}

void Region::subtract(const Region& other) {
    pixman_region32_subtract(&region_, &region_, &other.region_);
}

void Region::offset(int dx, int dy) {
    pixman_region32_translate(&region_, dx, dy);
}

}  // namespace pd::user
