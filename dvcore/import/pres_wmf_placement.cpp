// The window records at the head of an exported Windows metafile, which tell where the
// program placed the shape, and the rewriting of their origin.
#include "pres_wmf_placement.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// The records name the automation objects they were read from.
#include "win32/com.h"
#include "pres_records.h"
#include "record_fields.h"

namespace {

constexpr DWORD kWmfPlaceableKey = 0x9AC6CDD7;
constexpr DWORD kWmfPlaceableSize = 22;
constexpr DWORD kWmfHeaderSize = 18;
constexpr WORD kWmfEscape = 0x0626;
constexpr WORD kWmfSetWindowOrg = 0x020B;
constexpr WORD kWmfSetWindowExt = 0x020C;
constexpr BYTE kWmfEnhancedFormat = 16;
// Size (32-bit) and function (16-bit): no record is shorter.
constexpr DWORD kWmfMinRecordWords = 3;
// Header and two 16-bit parameters.
constexpr DWORD kWmfWindowRecordBytes = 10;
constexpr int kWmfNewPlacementVersion = 10;
constexpr float kWmfDefaultScale = 1.2522f;

struct WmfRecord {
    DWORD at = 0;
    DWORD bytes = 0;
    WORD function = 0;
};

// The record at `at`, which must lie whole within the bytes and hold at least its header; a
// record that claims fewer words would never move the walk on.
bool wmfRecordAt(const BYTE* bits, DWORD size, DWORD at, WmfRecord* r) {
    if (at > size || size - at < kWmfMinRecordWords * 2) return false;
    const DWORD words = PDGetU32(bits + at, 0);
    if (words < kWmfMinRecordWords || words > (size - at) / 2) return false;
    r->at = at;
    r->bytes = words * 2;
    r->function = PDGetU16(bits + at, 4);
    return true;
}

// The window origin record (escapes and one other record skipped) and the record after it.
bool wmfFindWindow(const ImportedMetafile* m, WmfRecord* origin, WmfRecord* next, bool* hasNext) {
    if (!m || m->valid != 0 || m->format == kWmfEnhancedFormat || !m->bits || m->size <= 0) return false;
    const BYTE* bits = m->bits;
    const auto size = static_cast<DWORD>(m->size);
    const DWORD at0 = size >= 4 && PDGetU32(bits, 0) == kWmfPlaceableKey ? kWmfPlaceableSize : 0;
    if (at0 > size || size - at0 < kWmfHeaderSize) return false;
    DWORD at = at0;
    at += kWmfHeaderSize;
    WmfRecord r;
    if (!wmfRecordAt(bits, size, at, &r)) return false;
    while (r.function == kWmfEscape)
        if (!wmfRecordAt(bits, size, r.at + r.bytes, &r)) return false;
    if (r.function != kWmfSetWindowOrg && !wmfRecordAt(bits, size, r.at + r.bytes, &r)) return false;
    if (r.function != kWmfSetWindowOrg || r.bytes < kWmfWindowRecordBytes) return false;
    *origin = r;
    *hasNext = wmfRecordAt(bits, size, r.at + r.bytes, next) && next->function == kWmfSetWindowExt &&
               next->bytes >= kWmfWindowRecordBytes;
    return true;
}

// The parameters of a window record: y first, then x.
void wmfPair(const BYTE* bits, const WmfRecord& r, int* x, int* y) {
    *y = static_cast<SHORT>(PDGetU16(bits + r.at, 6));
    *x = static_cast<SHORT>(PDGetU16(bits + r.at, 8));
}

bool wmfTruncate(float v, long* out) {
    if (!std::isfinite(v) || std::fabs(v) > 2.0e9f) return false;
    *out = static_cast<long>(v);
    return true;
}

SHORT wmfClampShort(double v) {
    if (v <= -32768.0) return -32768;
    if (v >= 32767.0) return 32767;
    return static_cast<SHORT>(v);
}

}  // namespace

bool ReadWmfPlacement(const ImportedMetafile* metafile, ImportedShape* shape, int version, bool* missingOrigin) {
    if (missingOrigin) *missingOrigin = false;
    WmfRecord origin, extent;
    bool hasExtent = false;
    if (!shape || !wmfFindWindow(metafile, &origin, &extent, &hasExtent)) return false;
    int ox = 0, oy = 0, ex = 0, ey = 0;
    wmfPair(metafile->bits, origin, &ox, &oy);
    if (version >= kWmfNewPlacementVersion && ox == 0 && oy == 0 && (shape->left != 0 || shape->top != 0)) {
        if (missingOrigin) *missingOrigin = true;
        return false;
    }
    if (!hasExtent) return false;
    wmfPair(metafile->bits, extent, &ex, &ey);
    if (version >= kWmfNewPlacementVersion) {
        const float sx = shape->width != 0 ? static_cast<float>(ex) / shape->width : kWmfDefaultScale;
        const float sy = shape->height != 0 ? static_cast<float>(ey) / shape->height : kWmfDefaultScale;
        // An empty window gives no scale to place by.
        if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) return false;
        shape->left = static_cast<float>(ox) / sx;
        shape->top = static_cast<float>(oy) / sy;
        return true;
    }
    long width = 0, height = 0;
    if (!wmfTruncate(shape->width, &width) || !wmfTruncate(shape->height, &height)) return false;
    if (std::labs(width - ex / 8) > 2 || std::labs(height - ey / 8) > 2) return false;
    shape->left = static_cast<float>(ox) * 0.125f;
    shape->top = static_cast<float>(oy) * 0.125f;
    return true;
}

bool RebaseWmfOrigin(ImportedMetafile* metafile, const ImportedShape* shape, int version) {
    WmfRecord origin, extent;
    bool hasExtent = false;
    if (!shape || !wmfFindWindow(metafile, &origin, &extent, &hasExtent) || !hasExtent) return false;
    if (version < kWmfNewPlacementVersion) return true;
    int ex = 0, ey = 0;
    wmfPair(metafile->bits, extent, &ex, &ey);
    const double width = shape->width, height = shape->height, left = shape->left, top = shape->top;
    // No box to scale by: the origin stays as the program wrote it.
    if (width == 0 || height == 0 || !std::isfinite(width) || !std::isfinite(height) || !std::isfinite(left) ||
        !std::isfinite(top))
        return true;
    const SHORT x = wmfClampShort(std::trunc(-(ex * left) / width));
    const SHORT y = wmfClampShort(std::trunc(-(ey * top) / height));
    BYTE* p = metafile->bits + origin.at + 6;
    PDSetU16(p, 0, static_cast<WORD>(y));
    PDSetU16(p, 2, static_cast<WORD>(x));
    return true;
}
