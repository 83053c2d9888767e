// Drawing primitives of the simple page objects.
#include "draw_primitives.h"

#include <win32/gdi_text.h>
#include <win32/sysinfo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image.h"
#include "image24.h"
#include "image_scale.h"
#include "page_resources.h"
#include "raster_ops.h"
#include "record_object.h"
#include "simple_objects.h"

namespace {

// Draws the simple page objects through GDI in two layers. The Draw...Record functions turn pen,
// brush, bitmap and region objects into GDI records, strip colours to 24 bits and translate raster
// operation codes; the Gdi... functions then set up the DC, draw, and put back the objects they
// selected. A pattern brush record points into pixel data held beside it, so the record must live
// until the drawing call returns. Clip operations are meant to last, so their effect stays in the
// DC. Text runs are separate: their alignment is resolved against a position record kept per
// thread.
constexpr int kRegionHeaderBytes = sizeof(RGNDATAHEADER);
constexpr LONG kRegionBoundsStart = 10000;
constexpr int kRectangleExtension = 18;
constexpr BYTE kMaxHatch = 5;
constexpr BYTE kFamilyNt4 = 4;
constexpr BYTE kFamilyNt5 = 5;

COLORREF Color24(DWORD value) {
    return value & 0x00FFFFFF;
}

// Halves move away from zero, so 2.5 gives 3 and -2.5 gives -3. The clamps come before the cast
// because converting an out-of-range double to an integer is undefined.
LONG RoundHalfAway(double value) {
    double r = value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
    if (r > 2147483647.0) {
        return 2147483647;
    }
    if (r < -2147483648.0) {
        return static_cast<LONG>(-2147483647 - 1);
    }
    return static_cast<LONG>(r);
}

// The brush selected for one drawing call, put back and deleted when the call ends.
class SelectedBrush {
public:
    SelectedBrush(HDC dc, const LOGBRUSH* record) : m_dc(dc) {
        m_created = record ? CreateBrushIndirect(record) : nullptr;
        // A null record and a failed creation both select the stock null brush, so the DC's
        // previous brush never leaks into the drawing.
        m_old = SelectObject(dc, m_created ? static_cast<HGDIOBJ>(m_created) : GetStockObject(NULL_BRUSH));
    }
    ~SelectedBrush() {
        // The old brush goes back first, since GDI does not delete an object that is still
        // selected into a DC. The stock brush is not owned and so is not deleted.
        SelectObject(m_dc, m_old);
        if (m_created) {
            DeleteObject(m_created);
        }
    }
    // A copy would restore and delete the same brush twice.
    SelectedBrush(const SelectedBrush&) = delete;
    SelectedBrush& operator=(const SelectedBrush&) = delete;
    HBRUSH Get() const { return m_created ? m_created : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)); }

private:
    HDC m_dc;
    HBRUSH m_created;
    HGDIOBJ m_old;
};

void SetColors(HDC dc, COLORREF background, COLORREF text) {
    SetBkColor(dc, background);
    SetTextColor(dc, text);
}

// The rectangles of a region block whose count the header gives.
HRGN MakeRegion(const RGNDATA* data) {
    DWORD count = data->rdh.nCount;
    // The size is counted in 16-byte units: the 32-byte header is two and each RECT is one, so
    // three rectangles make (3 + 2) * 16 = 80 bytes.
    HRGN region = ExtCreateRegion(nullptr, (count + 2) * 16, data);
    // Only the NT 4 family gets the fallback, which builds the region as a union of single
    // rectangles. On other systems a failure reaches the caller as a null region.
    if (region || GetWindowsFamily() != kFamilyNt4) {
        return region;
    }
    region = CreateRectRgn(0, 0, 0, 0);
    const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
    for (DWORD i = 0; region && i < count; ++i) {
        HRGN part = CreateRectRgnIndirect(&rects[i]);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    return region;
}

int DeviceRows(const BITMAPINFOHEADER& h) {
    // A negative biHeight marks a top-down bitmap; the number of rows is its magnitude.
    return h.biHeight < 0 ? -h.biHeight : h.biHeight;
}

// The picture rescaled to the device size of its destination when the source is not far
// smaller than the destination and either small or much larger.
bool PrescaleForDevice(HDC dc, int destWidth, int destHeight, int srcWidth, int srcHeight, const BITMAPINFO* info,
                       const void* bits, BITMAPINFOHEADER** outHeader, void** outBits) {
    constexpr int64_t kSmallPicture = 307199;
    constexpr int kFilterMode = 2;
    // The destination is measured as a vector in device pixels and forced to at least 1 by 1,
    // whatever the axis directions.
    POINT size[2] = {{0, 0}, {destWidth, std::abs(destHeight)}};
    LPtoDP(dc, size, 2);
    int deviceWidth = std::max(1, std::abs(size[1].x - size[0].x));
    int deviceHeight = std::max(1, std::abs(size[1].y - size[0].y));
    // The products are formed in 64 bits because the pixel counts are multiplied again below.
    int64_t source = static_cast<int64_t>(std::abs(srcWidth)) * std::abs(srcHeight);
    int64_t device = static_cast<int64_t>(deviceWidth) * deviceHeight;
    // For a device area of 1000 x 800, a 600 x 400 source is under a third of it and is left
    // alone. 640 x 479 counts as small and is rescaled. 640 x 480 passes the small limit and is
    // left alone, since 3200000 is at least 921600. 2000 x 1000 is rescaled, since 3200000 is
    // below 6000000.
    if (source * 3 < device || (source > kSmallPicture && device * 4 >= source * 3)) {
        return false;
    }
    // A result of 0 means success; the caller then owns the header and bits and releases them with
    // free.
    return ScaleImageFiltered(&info->bmiHeader, bits, deviceWidth, deviceHeight, kFilterMode, outHeader, outBits) == 0;
}

// False only for a brush resource that gives no record; a missing resource draws as no brush.
bool RequiredBrushRecord(const CPDBrushObject* brush, DWORD brushKey, IPDObjectPage* page, PDGdiBrush* out) {
    // NewBrushRecord resets the record before it can fail, so a true result for a missing brush
    // still leaves a defined, unmade record.
    return NewBrushRecord(brush, brushKey, page, out) || !brush;
}

}  // namespace

// Codes: 0 when the query fails, 1 for other platforms, 2 for Windows 95, 3 for later 9x systems,
// 4 for NT up to version 4, and 5 for every later NT version. Callers compare against 4 and 5, so
// the order of the NT codes matters.
BYTE GetWindowsFamily() {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info)) {
        return 0;
    }
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        return info.dwMajorVersion <= 4 ? kFamilyNt4 : kFamilyNt5;
    }
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        return info.dwMinorVersion == 0 ? 2 : 3;
    }
    return 1;
}

// Packs fill into bits 0-1, background into bits 2-3 and draw mode into bits 4-7. WINDING, OPAQUE
// and draw mode 3 give 1 | 4 | 0x30 = 0x35, which UnpackPathModes splits into 1, 1 and 3 again. A
// fill mode that is neither GDI constant supplies its code in its top byte.
void PackPenBrushStyle(BYTE* out, DWORD fillMode, DWORD backgroundMode, DWORD drawMode) {
    BYTE fill = fillMode == ALTERNATE ? 0 : (fillMode == WINDING ? 1 : static_cast<BYTE>(fillMode >> 24));
    BYTE background = backgroundMode == TRANSPARENT ? 0 : 1;
    // A low byte of 0 to 4 is the mode itself; otherwise the mode is taken from the top byte.
    BYTE draw = (drawMode & 0xFF) <= 4 ? static_cast<BYTE>(drawMode) : static_cast<BYTE>(drawMode >> 24);
    *out = static_cast<BYTE>((fill & 0x03) | (background << 2) | ((draw & 0x0F) << 4));
}

void UnpackPathModes(BYTE modes, BYTE* fillCode, BYTE* backgroundCode, BYTE* drawMode) {
    *fillCode = modes & 0x03;
    *backgroundCode = (modes >> 2) & 0x03;
    *drawMode = modes >> 4;
}

ULONGLONG MakeInt64(DWORD low, DWORD high) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return (static_cast<ULONGLONG>(high) << 32) | low;
}

// Replays a point list into the DC, either through PolyDraw or, on older systems, one segment at a
// time. Only the low 16 bits of the count are used. The result is 1 even with null arrays, which
// simply draw nothing. ClipToPath and GdiDrawFigure call this between BeginPath and EndPath.
int PlayPathRecord(HDC dc, const POINT* points, const BYTE* types, DWORD count) {
    int n = static_cast<int>(count & 0xFFFF);
    if (!points || !types) {
        return 1;
    }
    if (GetWindowsFamily() >= kFamilyNt5) {
        PolyDraw(dc, points, types, n);
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        // The close flag shares the byte with the point type, so it is masked off here and tested
        // separately below.
        BYTE type = types[i] & ~PT_CLOSEFIGURE;
        if (type == PT_LINETO) {
            LineTo(dc, points[i].x, points[i].y);
        } else if (type == PT_BEZIERTO) {
            // A curve takes three points. With n = 5 and i = 3 only two remain, so playback stops
            // rather than read beyond the arrays.
            if (i + 2 >= n) {
                break;
            }
            PolyBezierTo(dc, &points[i], 3);
            // The close flag is accepted on the second or third point of the curve. The continue
            // matters: falling through with the advanced index could see the same flag again and
            // close the figure twice.
            if ((types[i + 1] | types[i + 2]) & PT_CLOSEFIGURE) {
                CloseFigure(dc);
                i += 2;
                continue;
            }
            // Together with the loop's own step this moves past all three curve points.
            i += 2;
        } else if (type == PT_MOVETO) {
            MoveToEx(dc, points[i].x, points[i].y, nullptr);
        }
        if (types[i] & PT_CLOSEFIGURE) {
            CloseFigure(dc);
        }
    }
    return 1;
}

// Carries out the window-to-viewport mapping by hand, so that halves round away from zero. With a
// window extent of 1000 on a viewport extent of 500 and both origins at 0, x = 5 gives 2.5 and
// then 3, and x = -5 gives -3. Only origins and extents are used; a world transform is not taken
// into account.
void MapPointsRounded(HDC dc, POINT* points, int count) {
    POINT windowOrg{};
    POINT viewportOrg{};
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    GetWindowOrgEx(dc, &windowOrg);
    GetViewportOrgEx(dc, &viewportOrg);
    GetWindowExtEx(dc, &windowExt);
    GetViewportExtEx(dc, &viewportExt);
    // A zero extent would divide by zero, so the points stay in logical units.
    if (windowExt.cx == 0 || windowExt.cy == 0) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        double x = (static_cast<double>(points[i].x) - windowOrg.x) * viewportExt.cx / windowExt.cx;
        double y = (static_cast<double>(points[i].y) - windowOrg.y) * viewportExt.cy / windowExt.cy;
        points[i].x = RoundHalfAway(x) + viewportOrg.x;
        points[i].y = RoundHalfAway(y) + viewportOrg.y;
    }
}

// Rounds each coordinate separately: (7, -7) divided by 2 gives (4, -4). A zero divisor returns
// the point unchanged.
POINT DividePointRounded(POINT point, int divisor) {
    if (divisor == 0) {
        return point;
    }
    return POINT{RoundHalfAway(static_cast<double>(point.x) / divisor),
                 RoundHalfAway(static_cast<double>(point.y) / divisor)};
}

// Gives the three corners of a tick inside the box, turned in quarter steps. For a box from (0, 0)
// to (30, 30), angle 0 yields (0, 20), (15, 30), (30, 0), and angle 90 yields (10, 0), (0, 15),
// (30, 30). Any other angle leaves the output untouched, so the caller needs to initialise it or
// pass only these four.
void CheckMarkPoints(POINT first, POINT second, int angle, POINT out[3]) {
    LONG l = first.x;
    LONG t = first.y;
    LONG r = second.x;
    LONG b = second.y;
    switch (angle) {
    case 0:
        out[0] = {l, t + 2 * (b - t) / 3};
        out[1] = {(l + r) / 2, b};
        out[2] = {r, t};
        break;
    case 90:
        out[0] = {l + (r - l) / 3, t};
        out[1] = {l, t + (b - t) / 2};
        out[2] = {r, b};
        break;
    case 180:
        out[0] = {r, t + (b - t) / 3};
        out[1] = {l + (r - l) / 2, t};
        out[2] = {l, b};
        break;
    case 270:
        out[0] = {l + 2 * (r - l) / 3, b};
        out[1] = {r, t + (b - t) / 2};
        out[2] = {l, t};
        break;
    default:
        break;
    }
}

bool MakeCosmeticPenRecord(const CPDPenObject* pen, PDGdiPen* out) {
    const PDPenRecord& r = pen->GetRecord();
    // PS_INSIDEFRAME is the last style accepted for a LOGPEN here; the user style takes the
    // geometric route.
    if (r.style > PS_INSIDEFRAME) {
        return false;
    }
    out->kind = kPDPenCosmetic;
    out->cosmetic.lopnStyle = r.style;
    out->cosmetic.lopnWidth = POINT{r.width, 0};
    out->cosmetic.lopnColor = PDColorToDword(r.color);
    return true;
}

bool NewGeometricPenRecord(const CPDPenObject* pen, PDGdiPen* out) {
    // The tables are indexed by the two halves of capJoin, cap in the low four bits and join in
    // the high four. 0x21 therefore means a square cap with a mitred join. The check below keeps
    // both indexes within the three entries.
    static constexpr DWORD kCaps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
    static constexpr DWORD kJoins[] = {PS_JOIN_ROUND, PS_JOIN_BEVEL, PS_JOIN_MITER};
    const PDPenRecord& r = pen->GetRecord();
    BYTE cap = r.capJoin & 0x0F;
    BYTE join = r.capJoin >> 4;
    if (cap > 2 || join > 2 || r.style > PS_USERSTYLE) {
        return false;
    }
    out->kind = kPDPenGeometric;
    out->style = PS_GEOMETRIC | kCaps[cap] | kJoins[join] | r.style;
    out->width = static_cast<DWORD>(static_cast<LONG>(r.width));
    out->brush = LOGBRUSH{BS_SOLID, PDColorToDword(r.color), 0};
    out->dashes.clear();
    if (r.style == PS_USERSTYLE && pen->GetStyleArray()) {
        // The recorded dash count is limited to what the array holds: a count of 10 with 16 bytes
        // of data gives 4 dashes.
        DWORD held = pen->GetStyleArraySize() / sizeof(DWORD);
        DWORD count = std::min<DWORD>(r.dashCount, held);
        out->dashes.assign(pen->GetStyleArray(), pen->GetStyleArray() + count);
    }
    return true;
}

bool MakePenRecord(const CPDPenObject* pen, PDGdiPen* out) {
    *out = PDGdiPen{};
    if (!pen) {
        return false;
    }
    const PDPenRecord& r = pen->GetRecord();
    // Round caps and joins are code 0, so a pen with those and an ordinary style goes through the
    // simpler LOGPEN route. Any other cap or join, or a user dash array, needs an extended pen.
    if (r.style == PS_USERSTYLE || r.capJoin != 0) {
        return NewGeometricPenRecord(pen, out);
    }
    return MakeCosmeticPenRecord(pen, out);
}

HPEN CreatePenFromRecord(const PDGdiPen& pen) {
    if (pen.kind == kPDPenCosmetic) {
        return CreatePenIndirect(&pen.cosmetic);
    }
    if (pen.kind == kPDPenGeometric) {
        // ExtCreatePen wants a zero count and a null array for every style but the user style, so
        // the dashes are passed only when both conditions hold. The caller owns the pen returned
        // and must delete it.
        bool user = (pen.style & 0x0F) == PS_USERSTYLE && !pen.dashes.empty();
        return ExtCreatePen(pen.style, pen.width, &pen.brush, user ? static_cast<DWORD>(pen.dashes.size()) : 0,
                            user ? pen.dashes.data() : nullptr);
    }
    return nullptr;
}

// The brush must not be null; NewBrushRecord deals with that case first. A false result leaves the
// made flag unset.
bool MakeBrushRecord(const CPDBrushObject* brush, PDGdiBrush* out) {
    const PDBrushRecord& r = brush->GetRecord();
    COLORREF color = PDColorToDword(r.color);
    switch (r.style) {
    case kPDBrushSolid: out->brush = LOGBRUSH{BS_SOLID, color, 0}; break;
    case kPDBrushHollow: out->brush = LOGBRUSH{BS_NULL, 0, 0}; break;
    case kPDBrushHatched:
        // GDI's basic hatch styles run from 0 to 5.
        if (r.hatch > kMaxHatch) {
            return false;
        }
        out->brush = LOGBRUSH{BS_HATCHED, color, r.hatch};
        break;
    default:
        // Style 3 has no record GDI takes: it draws as no brush.
        return false;
    }
    out->made = true;
    return true;
}

// Lays out header, colour table and pixel rows in one block, the packed form a DIB pattern brush
// expects. An empty vector reports a bitmap that cannot be unpacked or holds too few bytes for its
// rows.
std::vector<BYTE> PackDibFromBitmapObject(const CPDDibObject* dib) {
    std::vector<BYTE> info;
    std::vector<BYTE> bits;
    if (!UnpackBitmapObject(dib, &info, &bits)) {
        return {};
    }
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    size_t rows = static_cast<size_t>(DibImageBytes(header->biWidth, DeviceRows(*header), header->biBitCount));
    if (rows == 0 || bits.size() < rows) {
        return {};
    }
    std::vector<BYTE> packed(info);
    // Only the bytes the dimensions call for are appended; any surplus is dropped.
    packed.insert(packed.end(), bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(rows));
    return packed;
}

bool MakeDibPatternBrushRecord(const CPDBrushObject* brush, IPDObjectPage* page, PDGdiBrush* out) {
    auto* found = PDFindObjectByKey(brush->GetRecord().value, page, brush->GetDocument());
    auto* dib = dynamic_cast<CPDDibObject*>(found);
    if (!dib) {
        return false;
    }
    out->packedDib = PackDibFromBitmapObject(dib);
    if (out->packedDib.empty()) {
        return false;
    }
    // The brush record points into packedDib, so the vector is filled first and must not be
    // changed or freed before the GDI brush has been created. For this brush style the colour
    // field carries the colour-table usage instead of a colour.
    out->brush = LOGBRUSH{BS_DIBPATTERNPT, DIB_RGB_COLORS, reinterpret_cast<ULONG_PTR>(out->packedDib.data())};
    out->made = true;
    return true;
}

bool NewBrushRecord(const CPDBrushObject* brush, DWORD brushKey, IPDObjectPage* page, PDGdiBrush* out) {
    *out = PDGdiBrush{};
    if (!brush) {
        // With no brush object the key itself may be a colour, which then makes a solid brush. Any
        // other key fails and leaves the record reset.
        if (!PDIsDirectColorKey(brushKey)) {
            return false;
        }
        out->brush = LOGBRUSH{BS_SOLID, Color24(brushKey), 0};
        out->made = true;
        return true;
    }
    if (brush->GetRecord().style == kPDBrushDibPattern) {
        return MakeDibPatternBrushRecord(brush, page, out);
    }
    return MakeBrushRecord(brush, out);
}

std::vector<BYTE> NewRegionData(const CPDRegionDataObject* region) {
    // A missing region or one without rectangles gives a count of 0, and the result is still a
    // valid header. The mask keeps the count to 16 bits.
    DWORD count = region && region->GetRects() ? (region->GetRectBytes() / kPDRegionRectBytes) & 0xFFFF : 0;
    std::vector<BYTE> block(kRegionHeaderBytes + count * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(block.data());
    // Minima start high and maxima at 0, and each rectangle widens them: (10, 10, 20, 20) and (5,
    // 30, 40, 50) give (5, 10, 40, 50). An empty region keeps (10000, 10000, 0, 0).
    RECT bounds{kRegionBoundsStart, kRegionBoundsStart, 0, 0};
    auto* rects = reinterpret_cast<RECT*>(block.data() + kRegionHeaderBytes);
    for (DWORD i = 0; i < count; ++i) {
        const RECT& r = region->GetRects()[i];
        rects[i] = r;
        bounds.left = std::min(bounds.left, r.left);
        bounds.top = std::min(bounds.top, r.top);
        bounds.right = std::max(bounds.right, r.right);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
    data->rdh.dwSize = kRegionHeaderBytes;
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = count;
    data->rdh.nRgnSize = count * sizeof(RECT);
    data->rdh.rcBound = bounds;
    return block;
}

bool UnpackBitmapObject(const CPDDibObject* dib, std::vector<BYTE>* info, std::vector<BYTE>* bits) {
    if (!dib) {
        return false;
    }
    const PDDibHeader& h = dib->GetHeader();
    // The size test lets callers read the start of info as a BITMAPINFOHEADER once this returns
    // true.
    return PDUnpackDib(h.width, h.height, h.bitCount, h.packing, dib->GetPalette(), dib->GetPaletteSize(),
                       dib->GetData(), dib->GetDataBytes(), *info, *bits) == 1 &&
           info->size() >= sizeof(BITMAPINFOHEADER);
}

// Draws one figure with a temporary pen and brush. Fill mode, mix mode, pen and brush are put back
// afterwards, but the colours and background mode stay changed in the DC. The result is 0 only
// without a DC; an unknown figure code or too few points draws nothing and still returns 1.
int GdiDrawFigure(HDC* dcp, BYTE figure, DWORD count, const BYTE* types, const POINT* points, BYTE drawMode,
                  int fillMode, int backgroundMode, COLORREF background, COLORREF text, int mix, const PDGdiPen& pen,
                  const LOGBRUSH* brush) {
    if (!dcp || !*dcp) {
        return 0;
    }
    HDC dc = *dcp;
    int n = static_cast<int>(count & 0xFFFF);
    SetColors(dc, background, text);
    SetBkMode(dc, backgroundMode);
    int oldFill = 0;
    // Only figures 11 and 12 set the fill mode; the other filled paths use the mode already in the
    // DC.
    bool fillSet = figure == 11 || figure == 12;
    if (fillSet) {
        oldFill = SetPolyFillMode(dc, fillMode);
    }
    int oldMix = SetROP2(dc, mix);
    HPEN created = CreatePenFromRecord(pen);
    HGDIOBJ oldPen = SelectObject(dc, created ? static_cast<HGDIOBJ>(created) : GetStockObject(NULL_PEN));
    {
        // The enclosing block ends before the pen is restored, so the brush has left the DC and
        // been deleted by then.
        SelectedBrush selected(dc, brush);
        // Each figure reads only the points the count holds.
        auto has = [&](int needed) { return points && n >= needed; };
        switch (figure) {
        case 1:
            if (has(2)) {
                RECT r{std::min(points[0].x, points[1].x), std::min(points[0].y, points[1].y),
                       std::max(points[0].x, points[1].x), std::max(points[0].y, points[1].y)};
                // Ellipse leaves out the right and bottom edges, so a box one pixel across would
                // show nothing. Corners mapped to (10, 10) and (11, 40) are narrow: the right edge
                // moves to 12, and the box is converted back to logical units before drawing.
                POINT device[2] = {{r.left, r.top}, {r.right, r.bottom}};
                LPtoDP(dc, device, 2);
                bool narrow = device[1].x - device[0].x <= 1;
                bool flat = device[1].y - device[0].y < 2;
                if (narrow || flat) {
                    if (narrow) {
                        device[1].x = device[0].x + 2;
                    }
                    if (flat) {
                        device[1].y = device[0].y + 2;
                    }
                    DPtoLP(dc, device, 2);
                    Ellipse(dc, device[0].x, device[0].y, device[1].x, device[1].y);
                } else {
                    Ellipse(dc, points[0].x, points[0].y, points[1].x, points[1].y);
                }
            }
            break;
        case 2:
        case 3:
        case 4:
            if (has(4)) {
                const POINT* p = points;
                if (figure == 2) {
                    Pie(dc, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
                } else if (figure == 3) {
                    Chord(dc, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
                } else {
                    Arc(dc, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
                }
            }
            break;
        case 5:
            if (has(2)) {
                // The corners may come in any order and are sorted before the extension is added.
                // (10, 50) and (110, 20) draw as left 10, top 20, right 128, bottom 68, in logical
                // units.
                Rectangle(dc, std::min(points[0].x, points[1].x), std::min(points[0].y, points[1].y),
                          std::max(points[0].x, points[1].x) + kRectangleExtension,
                          std::max(points[0].y, points[1].y) + kRectangleExtension);
            }
            break;
        case 6:
            if (has(3)) {
                RoundRect(dc, points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y);
            }
            break;
        case 8:
            if (has(2)) {
                POINT device[2] = {points[0], points[1]};
                LPtoDP(dc, device, 2);
                // LineTo does not draw its end point, so a line whose ends fall on the same pixel
                // would vanish; it is set as a single pixel in the pen's colour.
                if (device[0].x == device[1].x && device[0].y == device[1].y) {
                    LOGPEN drawn{};
                    GetObjectA(GetCurrentObject(dc, OBJ_PEN), sizeof(drawn), &drawn);
                    SetPixel(dc, points[0].x, points[0].y, drawn.lopnColor);
                } else {
                    MoveToEx(dc, points[0].x, points[0].y, nullptr);
                    LineTo(dc, points[1].x, points[1].y);
                }
            }
            break;
        case 9:
            if (has(1)) {
                Polyline(dc, points, n);
            }
            break;
        case 11:
            if (has(1)) {
                Polygon(dc, points, n);
            }
            break;
        case 13:
            if (has(1)) {
                PolyBezier(dc, points, static_cast<DWORD>(n));
            }
            break;
        case 14:
            if (has(1) && types) {
                PolyDraw(dc, points, types, n);
            }
            break;
        case 10:
        case 12:
        case 15:
            if (has(1) && types) {
                BeginPath(dc);
                PlayPathRecord(dc, points, types, static_cast<DWORD>(n));
                EndPath(dc);
                // Modes 0 and 1 stroke, 2 fills and 3 does both. A higher mode leaves the finished
                // path in the DC undrawn.
                if (drawMode <= 1) {
                    StrokePath(dc);
                } else if (drawMode == 2) {
                    FillPath(dc);
                } else if (drawMode == 3) {
                    StrokeAndFillPath(dc);
                }
            }
            break;
        default:
            break;
        }
    }
    SetROP2(dc, oldMix);
    if (fillSet) {
        SetPolyFillMode(dc, oldFill);
    }
    // The pen must leave the DC before it can be deleted.
    SelectObject(dc, oldPen);
    if (created) {
        DeleteObject(created);
    }
    return 1;
}

int ClipToPath(HDC* dcp, BYTE, DWORD count, const BYTE* types, const POINT* points, BYTE mix) {
    // This order belongs to path clipping alone: 1 is a union here but a difference in
    // GdiSelectClipRegion.
    static constexpr int kModes[] = {RGN_COPY, RGN_OR, RGN_AND, RGN_XOR, RGN_DIFF};
    if (!dcp || !*dcp) {
        return 0;
    }
    HDC dc = *dcp;
    BeginPath(dc);
    PlayPathRecord(dc, points, types, count);
    EndPath(dc);
    if (mix < std::size(kModes)) {
        SelectClipPath(dc, kModes[mix]);
    } else {
        // An unknown mode discards the path, so the clip stays as it was and no path is left
        // behind in the DC.
        AbortPath(dc);
    }
    return 1;
}

int GdiPatternBlt(HDC* dcp, int x, int y, int width, int height, COLORREF background, COLORREF text, DWORD rop,
                  const LOGBRUSH* brush) {
    if (!dcp || !*dcp) {
        return 0;
    }
    HDC dc = *dcp;
    SetColors(dc, background, text);
    SelectedBrush selected(dc, brush);
    // Converting a one-pixel vector gives the logical size of a pixel, so at 0.1 pixels per unit a
    // zero width becomes 10 units. If both extents are zero, neither is raised.
    POINT pixel[2] = {{0, 0}, {1, 1}};
    DPtoLP(dc, pixel, 2);
    // A zero extent still paints one device pixel across.
    if (width == 0 && height > 0) {
        width = std::abs(pixel[1].x - pixel[0].x);
    } else if (height == 0 && width > 0) {
        height = std::abs(pixel[1].y - pixel[0].y);
    }
    PatBlt(dc, x, y, width, height, rop);
    return 1;
}

int GdiStretchDib(HDC* dcp, int destX, int destY, int srcX, int srcY, int destWidth, int destHeight, int srcWidth,
                  int srcHeight, COLORREF background, COLORREF text, DWORD rop, const LOGBRUSH* brush,
                  const BITMAPINFO* info, const void* bits) {
    if (!dcp || !*dcp) {
        return 0;
    }
    HDC dc = *dcp;
    DWORD version = GetVersion();
    // The top bit of GetVersion is clear on NT systems, and the low byte holds the major version.
    bool nt5 = !(version & 0x80000000u) && LOBYTE(LOWORD(version)) >= 5;
    int saved = SaveDC(dc);
    SetStretchBltMode(dc, HALFTONE);
    // GDI asks for the brush origin to be set again after switching to HALFTONE, or the brush
    // pattern can be misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    SetColors(dc, background, text);
    {
        SelectedBrush selected(dc, brush);
        // Without a picture this becomes a plain brush fill. PatBlt cannot carry out an operation
        // that needs a source, so such codes are replaced by PATCOPY. If only one of header and
        // bits is given, nothing is drawn.
        if (!info && !bits) {
            DWORD op = RopUsesSource(RopIndex(rop)) ? PATCOPY : rop;
            PatBlt(dc, destX, destY, destWidth, destHeight, op);
        } else if (info && bits) {
            // Before Windows 2000 the picture is first rescaled to its device size with the filter.
            BITMAPINFOHEADER* scaledHeader = nullptr;
            void* scaledBits = nullptr;
            if (!nt5 && PrescaleForDevice(dc, destWidth, destHeight, srcWidth, srcHeight, info, bits, &scaledHeader,
                                          &scaledBits)) {
                // The rescaled picture replaces the source altogether, so the source rectangle
                // becomes its full extent starting at 0, 0.
                info = reinterpret_cast<const BITMAPINFO*>(scaledHeader);
                bits = scaledBits;
                srcX = 0;
                srcY = 0;
                srcWidth = scaledHeader->biWidth;
                srcHeight = scaledHeader->biHeight;
            }
            int drawn = StretchDIBits(dc, destX, destY, destWidth, destHeight, srcX, srcY, srcWidth, srcHeight, bits,
                                      info, DIB_RGB_COLORS, rop);
            if (drawn == 0 || drawn == static_cast<int>(GDI_ERROR)) {
                // Four quarters through a compatible bitmap instead.
                const BITMAPINFOHEADER& h = info->bmiHeader;
                HBITMAP picture = CreateCompatibleBitmap(dc, h.biWidth, DeviceRows(h));
                HDC memory = CreateCompatibleDC(dc);
                if (picture && memory) {
                    // SetDIBits needs a bitmap that is not selected into a DC, so the selection
                    // follows it.
                    SetDIBits(dc, picture, 0, static_cast<UINT>(DeviceRows(h)), bits, info, DIB_RGB_COLORS);
                    HGDIOBJ old = SelectObject(memory, picture);
                    int hw = destWidth / 2;
                    int hh = destHeight / 2;
                    int sw = srcWidth / 2;
                    int sh = srcHeight / 2;
                    for (int qy = 0; qy < 2; ++qy) {
                        for (int qx = 0; qx < 2; ++qx) {
                            StretchBlt(dc, destX + qx * hw, destY + qy * hh, hw, hh, memory, srcX + qx * sw,
                                       srcY + qy * sh, sw, sh, rop);
                        }
                    }
                    // Putting the old bitmap back frees the picture for deletion after the memory
                    // DC is gone.
                    SelectObject(memory, old);
                }
                if (memory) {
                    DeleteDC(memory);
                }
                if (picture) {
                    DeleteObject(picture);
                }
            }
            // Both pointers remain null when no rescaling took place, and free accepts null.
            std::free(scaledHeader);
            std::free(scaledBits);
        }
    }
    // Undoes the stretch mode, brush origin and colours in one step, after the inner block has
    // already released its brush.
    RestoreDC(dc, saved);
    return 1;
}

int GdiDrawRegion(HDC* dcp, BYTE operation, int width, int height, COLORREF background, COLORREF text, int mix,
                  const LOGBRUSH* brush, const RGNDATA* data) {
    if (!dcp || !*dcp || !data) {
        return 0;
    }
    HDC dc = *dcp;
    SetColors(dc, background, text);
    int oldMix = SetROP2(dc, mix);
    int result = 1;
    {
        SelectedBrush selected(dc, brush);
        HRGN region = MakeRegion(data);
        switch (operation) {
        // Filling and framing take the brush as an argument, while PaintRgn uses the one selected
        // into the DC. Width and height matter only for the frame.
        case 0: FillRgn(dc, region, selected.Get()); break;
        case 1: FrameRgn(dc, region, selected.Get(), width, height); break;
        case 2: InvertRgn(dc, region); break;
        case 3: PaintRgn(dc, region); break;
        default: result = 0; break;
        }
        if (region) {
            DeleteObject(region);
        }
    }
    SetROP2(dc, oldMix);
    return result;
}

// Codes 0 to 4 combine a region with the clip, 5 saves the DC, 6 restores the latest save, and 8
// shifts the clip. Saving and restoring return 0 although they act, so 0 does not always mean that
// nothing happened.
int GdiSelectClipRegion(HDC* dcp, BYTE operation, const RGNDATA* data) {
    static constexpr int kModes[] = {RGN_COPY, RGN_DIFF, RGN_OR, RGN_AND, RGN_XOR};
    if (!dcp || !*dcp) {
        return 0;
    }
    HDC dc = *dcp;
    switch (operation) {
    case 5: SaveDC(dc); return 0;
    case 6: RestoreDC(dc, -1); return 0;
    case 8: {
        if (!data || data->rdh.nCount == 0) {
            return 0;
        }
        // The left and top of the first rectangle serve as the shift; its other two edges are
        // ignored.
        const RECT* first = reinterpret_cast<const RECT*>(data->Buffer);
        OffsetClipRgn(dc, first->left, first->top);
        return 1;
    }
    default: break;
    }
    if (operation > 4) {
        return 0;
    }
    if (!data) {
        // Without data only a copy has a meaning: it removes the clip region. The other combining
        // codes leave the clip alone.
        if (operation != 0) {
            return 0;
        }
        ExtSelectClipRgn(dc, nullptr, RGN_COPY);
        return 1;
    }
    // Device units: the block is copied and mapped in place.
    DWORD count = data->rdh.nCount;
    // Clip regions are in device units while the block is in logical ones. Working on a copy keeps
    // the caller's rectangles unmapped for later use.
    std::vector<BYTE> block(kRegionHeaderBytes + count * sizeof(RECT));
    std::memcpy(block.data(), data, block.size());
    auto* mapped = reinterpret_cast<RGNDATA*>(block.data());
    LPtoDP(dc, reinterpret_cast<POINT*>(&mapped->rdh.rcBound), 2);
    auto* rects = reinterpret_cast<RECT*>(block.data() + kRegionHeaderBytes);
    // A RECT has the layout of two POINTs, hence twice the count.
    LPtoDP(dc, reinterpret_cast<POINT*>(rects), static_cast<int>(count * 2));
    // Regions exclude their right and bottom edges. A single rectangle mapped to (10, 10, 20, 20)
    // becomes (10, 10, 21, 21) and so takes in pixel 20, and the bounds grow with it to stay in
    // step.
    if (count == 1) {
        mapped->rdh.rcBound.right += 1;
        mapped->rdh.rcBound.bottom += 1;
        rects[0].right += 1;
        rects[0].bottom += 1;
    }
    HRGN region = MakeRegion(mapped);
    ExtSelectClipRgn(dc, region, kModes[operation]);
    // ExtSelectClipRgn works with a copy of the region, so the handle is still owned here and is
    // deleted.
    if (region) {
        DeleteObject(region);
    }
    return 1;
}

int GdiAlphaBlendDib(HDC* dcp, int destX, int destY, int destWidth, int destHeight, int srcWidth, int srcHeight,
                     COLORREF background, COLORREF text, DWORD blend, const LOGBRUSH* brush, const BITMAPINFO* info,
                     const void* bits, DWORD bitsSize) {
    if (!dcp || !*dcp || !info || !bits || srcWidth <= 0 || srcHeight <= 0) {
        return 0;
    }
    // The top bit marks a system outside the NT line, where this route is refused.
    if (GetVersion() & 0x80000000u) {
        return 0;
    }
    HDC dc = *dcp;
    int saved = SaveDC(dc);
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    SetColors(dc, background, text);
    int result = 0;
    {
        SelectedBrush selected(dc, brush);
        BITMAPINFO section{};
        section.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        section.bmiHeader.biWidth = srcWidth;
        section.bmiHeader.biHeight = srcHeight;
        section.bmiHeader.biPlanes = 1;
        section.bmiHeader.biBitCount = 32;
        section.bmiHeader.biCompression = BI_RGB;
        // An image size of 0 keeps the section from being created, and the function then returns
        // 0.
        DWORD imageBytes = static_cast<DWORD>(DibImageBytes(srcWidth, srcHeight, 32));
        section.bmiHeader.biSizeImage = imageBytes;
        void* pixels = nullptr;
        HBITMAP bitmap = imageBytes ? CreateDIBSection(dc, &section, DIB_RGB_COLORS, &pixels, nullptr, 0) : nullptr;
        HDC memory = CreateCompatibleDC(dc);
        if (bitmap && memory && pixels) {
            const BITMAPINFOHEADER& h = info->bmiHeader;
            // Only an uncompressed 32-bit picture of exactly this size and enough bytes is copied
            // raw, which keeps its alpha. A top-down picture has a negative height, so it fails
            // this test and is converted instead.
            bool same = h.biBitCount == 32 && h.biCompression == BI_RGB && h.biWidth == srcWidth &&
                        h.biHeight == srcHeight && bitsSize >= imageBytes;
            if (same) {
                std::memcpy(pixels, bits, imageBytes);
            } else {
                // A picture of fewer bits (or another size) is converted, never over-read;
                // its pixels are opaque.
                SetDIBits(dc, bitmap, 0, static_cast<UINT>(srcHeight), bits, info, DIB_RGB_COLORS);
                auto* p = static_cast<BYTE*>(pixels);
                // Alpha is the fourth byte of each 32-bit pixel, so the loop touches offsets 3, 7,
                // 11 and so on.
                for (DWORD i = 3; i < imageBytes; i += 4) {
                    p[i] = 0xFF;
                }
            }
            HGDIOBJ old = SelectObject(memory, bitmap);
            // The packed value holds operation, flags, constant alpha and alpha format from the
            // lowest byte up. 0x01FF0000 means source-over with full constant alpha and per-pixel
            // alpha.
            BLENDFUNCTION function{static_cast<BYTE>(blend), static_cast<BYTE>(blend >> 8),
                                   static_cast<BYTE>(blend >> 16), static_cast<BYTE>(blend >> 24)};
            AlphaBlend(dc, destX, destY, destWidth, destHeight, memory, 0, 0, srcWidth, srcHeight, function);
            SelectObject(memory, old);
            result = 1;
        }
        if (memory) {
            DeleteDC(memory);
        }
        if (bitmap) {
            DeleteObject(bitmap);
        }
    }
    RestoreDC(dc, saved);
    return result;
}

int DrawPathRecord(HDC* dc, BYTE figure, DWORD count, const BYTE* types, const POINT* points, BYTE drawMode,
                   BYTE fillCode, BYTE backgroundCode, DWORD background, DWORD text, BYTE mix, const CPDPenObject* pen,
                   const CPDBrushObject* brush, DWORD brushKey, IPDObjectPage* page) {
    // Clipping needs neither pen nor brush, so it leaves before any record is built; mix then
    // selects a region mode rather than a raster operation.
    if (drawMode == kPDPaintClip) {
        return ClipToPath(dc, figure, count, types, points, mix);
    }
    // Turns the two-bit codes from the packed mode byte back into GDI constants; other codes pass
    // through as they are.
    int fillMode = fillCode == 0 ? ALTERNATE : (fillCode == 1 ? WINDING : fillCode);
    int backgroundMode = backgroundCode == 0 ? TRANSPARENT : (backgroundCode == 1 ? OPAQUE : backgroundCode);
    PDGdiPen penRecord;
    // The results of both record builders are ignored on purpose of the flow: a failed pen or
    // brush does not stop the figure from being drawn with whatever part is valid.
    MakePenRecord(pen, &penRecord);
    PDGdiBrush brushRecord;
    NewBrushRecord(brush, brushKey, page, &brushRecord);
    GdiDrawFigure(dc, figure, count, types, points, drawMode, fillMode, backgroundMode, Color24(background),
                  Color24(text), RopLowByte(mix), penRecord, brushRecord.Get());
    return 1;
}

int DrawPatternRecord(HDC* dc, int x, int y, int width, int height, DWORD background, DWORD text, BYTE ropIndex,
                      const CPDBrushObject* brush, DWORD brushKey, IPDObjectPage* page) {
    PDGdiBrush record;
    // A brush object that yields no record stops the fill, whereas a missing brush object goes on
    // as no brush.
    if (!RequiredBrushRecord(brush, brushKey, page, &record)) {
        return 0;
    }
    return GdiPatternBlt(dc, x, y, width, height, Color24(background), Color24(text), RopFromIndex(ropIndex),
                         record.Get());
}

int DrawBitmapRecord(HDC* dc, int destX, int destY, int srcX, int srcY, int destWidth, int destHeight, int srcWidth,
                     int srcHeight, DWORD background, DWORD text, BYTE ropIndex, const CPDBrushObject* brush,
                     DWORD brushKey, const CPDDibObject* dib, IPDObjectPage* page) {
    PDGdiBrush record;
    if (!RequiredBrushRecord(brush, brushKey, page, &record)) {
        return 0;
    }
    std::vector<BYTE> info;
    std::vector<BYTE> bits;
    // A missing bitmap is allowed and reaches GdiStretchDib as two null pointers, which selects
    // its brush fill. A bitmap that exists but cannot be unpacked ends the call with 0.
    if (dib && !UnpackBitmapObject(dib, &info, &bits)) {
        return 0;
    }
    const auto* header = dib ? reinterpret_cast<const BITMAPINFO*>(info.data()) : nullptr;
    return GdiStretchDib(dc, destX, destY, srcX, srcY, destWidth, destHeight, srcWidth, srcHeight, Color24(background),
                         Color24(text), RopFromIndex(ropIndex), record.Get(), header, dib ? bits.data() : nullptr);
}

int DrawRegionRecord(HDC* dc, BYTE operation, int width, int height, DWORD background, DWORD text, BYTE mix,
                     const CPDBrushObject* brush, DWORD brushKey, const CPDRegionDataObject* region, IPDObjectPage* page) {
    PDGdiBrush record;
    NewBrushRecord(brush, brushKey, page, &record);
    std::vector<BYTE> data = NewRegionData(region);
    GdiDrawRegion(dc, operation, width, height, Color24(background), Color24(text), RopLowByte(mix), record.Get(),
                  reinterpret_cast<const RGNDATA*>(data.data()));
    // The outcome of the drawing call is not passed on, so an unknown operation also returns 1.
    return 1;
}

int DrawClipRecord(HDC* dc, BYTE operation, const CPDRegionDataObject* region, bool noRegionObject) {
    // Codes 1, 2 and 4 without a region change nothing, and 5 and 6 need none. Codes 0 and 3
    // continue with an empty block, unless the caller states that there is no region object; then
    // code 0 removes the clip.
    if (noRegionObject || (!region && operation != 0 && operation != 3)) {
        return GdiSelectClipRegion(dc, operation, nullptr);
    }
    // Without its region a copy or an intersection leaves nothing visible.
    std::vector<BYTE> data = NewRegionData(region);
    return GdiSelectClipRegion(dc, operation, reinterpret_cast<const RGNDATA*>(data.data()));
}

int DrawAlphaBitmapRecord(HDC* dc, int destX, int destY, int, int, int destWidth, int destHeight, int srcWidth,
                          int srcHeight, DWORD background, DWORD text, DWORD blend, const CPDBrushObject* brush,
                          DWORD brushKey, const CPDDibObject* dib, IPDObjectPage* page) {
    PDGdiBrush record;
    if (!RequiredBrushRecord(brush, brushKey, page, &record)) {
        return 0;
    }
    std::vector<BYTE> info;
    std::vector<BYTE> bits;
    // Unlike DrawBitmapRecord, a missing bitmap fails here, because there is no brush-only form of
    // a blend. The unnamed source origin is not used; the blend reads from 0, 0.
    if (!UnpackBitmapObject(dib, &info, &bits)) {
        return 0;
    }
    return GdiAlphaBlendDib(dc, destX, destY, destWidth, destHeight, srcWidth, srcHeight, Color24(background),
                            Color24(text), blend, record.Get(), reinterpret_cast<const BITMAPINFO*>(info.data()),
                            bits.data(), static_cast<DWORD>(bits.size()));
}

// Each thread has its own record, so text drawn on one thread does not disturb the continuation on
// another. The reference must not be used after its thread has ended.
PDTextRunPositions& PDThreadTextPositions() {
    thread_local PDTextRunPositions positions;
    return positions;
}

namespace {

struct AlignFlag {
    BYTE bit;
    UINT align;
};
constexpr AlignFlag kHorizontalAlign[] = {{0x10, TA_LEFT}, {0x20, TA_RIGHT}, {0x40, TA_CENTER}};
constexpr AlignFlag kVerticalAlign[] = {{0x01, TA_TOP}, {0x02, TA_BASELINE}, {0x04, TA_BOTTOM}};

// The first of the flags the alignment byte carries.
template <size_t N>
UINT FirstAlign(BYTE alignment, const AlignFlag (&flags)[N]) {
    // The table order decides when several bits are set: 0x30 carries left and right, and left
    // wins. With no bit set the result is 0, which equals TA_LEFT and TA_TOP.
    for (const AlignFlag& flag : flags) {
        if (alignment & flag.bit) {
            return flag.align;
        }
    }
    return 0;
}

}  // namespace

// Bit 0x80 marks a run that may continue the previous one on this thread. The first run at (100,
// 200) stores that origin and keeps it; the next with the same origin starts at currentPosition
// instead. Nothing here updates currentPosition, so the code that draws the text has to. The
// origin pointer must be valid whenever the bit is set.
UINT ResolveTextRunAlign(BYTE alignment, bool rightToLeft, POINT* origin) {
    UINT align = (rightToLeft ? TA_RTLREADING : 0) | FirstAlign(alignment, kHorizontalAlign) |
                 FirstAlign(alignment, kVerticalAlign);
    if (alignment & 0x80) {
        align |= TA_UPDATECP;
        PDTextRunPositions& positions = PDThreadTextPositions();
        if (origin->x == positions.lastContinuationOrigin.x && origin->y == positions.lastContinuationOrigin.y) {
            *origin = positions.currentPosition;
            // A continued run drops its own horizontal, vertical and reading-order flags and
            // follows the baseline from the current position.
            align = TA_BASELINE | TA_UPDATECP;
        } else {
            positions.lastContinuationOrigin = *origin;
        }
    }
    return align;
}
