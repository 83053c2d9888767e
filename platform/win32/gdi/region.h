// Regions: rectangle lists in device units, kept by pixman.
#pragma once

#include "gdi_object.h"

#include <pixman.h>

namespace pd::gdi {

struct Coverage;

// An owned pixman region.
class RegionData {
public:
    RegionData() { pixman_region32_init(&r_); }
    RegionData(int left, int top, int right, int bottom);
    RegionData(const RegionData& other);
    RegionData& operator=(const RegionData& other);
    ~RegionData() { pixman_region32_fini(&r_); }
    pixman_region32_t* get() { return &r_; }
    const pixman_region32_t* get() const { return &r_; }
    bool Empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r_)); }
    void Intersect(const RegionData& o) { pixman_region32_intersect(&r_, &r_, const_cast<pixman_region32_t*>(o.get())); }
    void Translate(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }
    int Complexity() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
    RECT Box() const;

private:
    pixman_region32_t r_;
};

struct Region : Object {
    static constexpr ObjectKind kKind = ObjectKind::Region;
    Region() : Object(kKind) {}
    RegionData data;
};

// Builds a region from an 8-bit coverage mask (value >= 128 is inside) placed at (x0, y0).
RegionData RegionFromMask(const uint8_t* mask, int stride, int x0, int y0, int width, int height);
// The pixels a coverage holds, as a region.
RegionData RegionFromCoverage(const Coverage& coverage);
HRGN MakeRegionHandle(RegionData data);
// a `mode` b (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or RGN_COPY); false for another mode.
bool CombineRegionData(RegionData& out, const RegionData& a, const RegionData& b, int mode);

}  // namespace pd::gdi
