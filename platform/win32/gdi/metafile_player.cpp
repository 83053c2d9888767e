// Enhanced-metafile playback: a bounds-checked reader of EMF records that replays them.
#include "metafile_recorder.h"

#include "blit.h"
#include "dib_format.h"
#include "font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pd::gdi {
namespace {

// Size of the type and size words that begin a record. PlayRecord receives only what follows them,
// while the offsets stored in records count from the record start, so Fields::Range subtracts this
// value.
constexpr size_t kRecordHead = 8;
constexpr size_t kMinHeader = 88;  // the header up to the reference sizes
constexpr DWORD kStockFlag = 0x80000000u;
// Room for the largest header the DIB reader accepts (4,096 bytes) with a full colour table.
constexpr size_t kMaxDibInfo = 4096 + 256 * sizeof(RGBQUAD) + 16;

// Sequential little-endian reads inside one record; any overrun marks it bad.
class Fields {
public:
    Fields(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    // The cursor moves on even when the read fails, so one overrun makes Ok() false for good and
    // later reads give 0. With 6 bytes, the first read returns a value and leaves at_ at 4; the
    // second returns 0 and leaves it at 8, past the end. This lets callers read a run of fields
    // and test Ok() once.
    uint32_t U32() {
        uint32_t v = 0;
        if (Has(4))
            std::memcpy(&v, p_ + at_, 4);
        at_ += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // The bits are copied, not converted: 0x3F800000 becomes 1.0f, and a NaN pattern comes through
    // as NaN.
    float F32() {
        uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    POINT Point() {
        LONG x = I32();
        return POINT{x, I32()};
    }
    RECT Rect() {
        // Initialisers in one declaration run from left to right, and so do the elements of a
        // braced list. Function arguments have no such order, so fields are read into locals
        // before a call; reading them inside the argument list could swap them.
        LONG l = I32(), t = I32(), r = I32();
        return RECT{l, t, r, I32()};
    }
    void Skip(size_t n) { at_ += n; }
    bool Ok() const { return at_ <= n_; }
    size_t At() const { return at_; }
    // A sub-range by offset from the record start (offsets count the 8-byte head).
    const uint8_t* Range(uint32_t offset, uint64_t size) const {
        // The tests run in this order so that neither unsigned subtraction can wrap. With n_ =
        // 100, offset 28 starts 20 bytes into the body and leaves room for 80 bytes; a size of 81
        // is refused. The size is 64 bits wide so that callers can pass a product that would
        // overflow 32 bits. The read cursor plays no part and does not move.
        if (offset < kRecordHead || offset - kRecordHead > n_ || size > n_ - (offset - kRecordHead))
            return nullptr;
        return p_ + (offset - kRecordHead);
    }
    // Zero after an overrun, so a count compared with it is refused instead of passing against a
    // wrapped difference.
    size_t Left() const { return at_ <= n_ ? n_ - at_ : 0; }

private:
    bool Has(size_t k) const { return at_ <= n_ && n_ - at_ >= k; }
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
};

// The object table belongs to the caller. Slot 0 is kept for the metafile's own handle, so Store
// and the delete record both refuse index 0.
struct Playback {
    HDC hdc;
    HGDIOBJ* table;
    UINT size;
    HGDIOBJ Object(uint32_t index) const {
        // With the top bit set the rest is a stock object number: 0x80000005 asks for
        // GetStockObject(5). Any other index outside the table gives null.
        if (index & kStockFlag)
            return GetStockObject(static_cast<int>(index & ~kStockFlag));
        return index < size ? table[index] : nullptr;
    }
    // Takes ownership of the object in every case: it is either put in the table or deleted. An
    // object already in the slot is deleted first, so a picture that reuses an index without a
    // delete record does not leak.
    void Store(uint32_t index, HGDIOBJ object) {
        if (index == 0 || index >= size) {
            DeleteObject(object);  // no room: the record is ignored, not the whole metafile
            return;
        }
        if (table[index])
            DeleteObject(table[index]);
        table[index] = object;
    }
};

std::vector<POINT> ReadPoints(Fields& f, uint32_t count, bool small) {
    std::vector<POINT> pts;
    // The count is tested against the bytes left before anything is reserved, so a huge count
    // cannot cause a huge allocation. Refusal is an empty vector, which callers detect by
    // comparing its size with the count; a count of 0 passes that comparison.
    if (count > f.Left() / (small ? 4 : 8))
        return pts;
    pts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (small) {
            // One word holds a 16-bit point, x in the low half and y in the high half, both
            // signed: 0xFFFE0003 is x = 3, y = -2.
            uint32_t v = f.U32();
            pts.push_back(POINT{static_cast<int16_t>(v & 0xFFFF), static_cast<int16_t>(v >> 16)});
        } else {
            pts.push_back(f.Point());
        }
    }
    return pts;
}

// A DIB stored in a record: header and bits both inside the record and consistent.
std::shared_ptr<Bitmap> ReadDib(const Fields& f, uint32_t off_bmi, uint32_t cb_bmi, uint32_t off_bits, uint32_t cb_bits,
                                UINT usage, std::vector<uint8_t>* info_out = nullptr, const uint8_t** bits_out = nullptr) {
    const uint8_t* bmi = f.Range(off_bmi, cb_bmi);
    const uint8_t* bits = f.Range(off_bits, cb_bits);
    if (!bmi || !bits || cb_bmi < sizeof(BITMAPINFOHEADER))
        return nullptr;
    // The header is copied into a zero-filled buffer with room for the largest header and colour
    // table, so parsing a short or inconsistent header reads zeros instead of bytes outside the
    // block.
    std::vector<uint8_t> info(std::max<size_t>(kMaxDibInfo, cb_bmi), 0);
    std::memcpy(info.data(), bmi, std::min<size_t>(cb_bmi, info.size()));
    DibLayout l;
    // A header that claims more than cb_bmi would have been completed from the zero padding, so it
    // is refused. The size of the rows is worked out in 64 bits so that a large stride and height
    // cannot wrap to a small number and pass.
    if (!ReadDibLayout(reinterpret_cast<const BITMAPINFO*>(info.data()), usage, nullptr, l) || l.header_bytes > cb_bmi ||
        uint64_t(l.stride) * l.height > cb_bits)
        return nullptr;
    if (info_out)
        *info_out = std::move(info);
    // This points into the record itself, so it is good only as long as the record's bytes are.
    // The info block, by contrast, is handed over to the caller.
    if (bits_out)
        *bits_out = bits;
    return BitmapFromDib(l, bits, 0, l.height);
}

// A DIB stored in a record, checked as ReadDib checks it, as one packed block: header,
// colours and rows. Empty when it does not lie whole inside the record.
std::vector<uint8_t> ReadPackedDib(const Fields& f, uint32_t off_bmi, uint32_t cb_bmi, uint32_t off_bits,
                                   uint32_t cb_bits, UINT usage) {
    std::vector<uint8_t> info;
    const uint8_t* bits = nullptr;
    DibLayout l;
    // The layout is read a second time because ReadDib keeps its own to itself.
    if (!ReadDib(f, off_bmi, cb_bmi, off_bits, cb_bits, usage, &info, &bits) ||
        !ReadDibLayout(reinterpret_cast<const BITMAPINFO*>(info.data()), usage, nullptr, l))
        return {};
    const size_t rows = size_t(l.stride) * size_t(l.height);  // within cb_bits: ReadDib checked it
    // Header and rows may lie apart in the record; here they are joined with no gap, and surplus
    // bytes after either are dropped. A header of 40 bytes with two 4-byte colours and 8 rows of 4
    // bytes gives 48 + 32 = 80 bytes.
    std::vector<uint8_t> packed(info.begin(), info.begin() + std::ptrdiff_t(l.header_bytes));
    packed.insert(packed.end(), bits, bits + rows);
    return packed;
}

// Region data follows the fixed fields directly and has no offset, so it is taken through the
// cursor, which must already stand at its start. Null means that the size did not fit or the
// region could not be made; otherwise the caller must delete the region.
HRGN ReadRegion(Fields& f, uint32_t cb, const XFORM* xform) {
    if (cb > f.Left() || cb < sizeof(RGNDATAHEADER))
        return nullptr;
    std::vector<uint8_t> data(cb);
    for (uint32_t i = 0; i < cb; i += 4) {
        uint32_t v = f.U32();
        // When cb is not a multiple of four, the last word gives only the bytes that still fit in
        // the buffer.
        std::memcpy(data.data() + i, &v, std::min<uint32_t>(4, cb - i));
    }
    return ExtCreateRegion(xform, cb, reinterpret_cast<const RGNDATA*>(data.data()));
}

std::u16string Utf16(const uint8_t* p, size_t chars) {
    std::u16string s(chars, 0);
    // Copied as bytes because the text may start at an odd address. The caller must already have
    // checked that chars * 2 bytes are there.
    std::memcpy(s.data(), p, chars * 2);
    return s;
}

// Plays one record, given its body without the 8-byte head. The cases read their fields first,
// check them, and only then touch the DC, so a cut-off record does not draw with zeros in place of
// missing fields. False means a malformed record or a failed GDI call; the caller decides whether
// that matters.
bool PlayRecord(Playback& pb, DWORD type, const uint8_t* body, size_t length) {
    Fields f(body, length);
    HDC hdc = pb.hdc;
    switch (type) {
    // These count as played but have no effect. A palette record puts nothing in the object table,
    // so a later select or delete of its index finds an empty slot and returns false.
    case EMR_HEADER:
    case EMR_EOF:
    case EMR_SETMAPPERFLAGS:
    case EMR_SETICMMODE:
    case EMR_REALIZEPALETTE:
    case EMR_SELECTPALETTE:
    case EMR_CREATEPALETTE:
        return true;
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16: {
        // The bounding rectangle is not used, but it must be read to bring the cursor to the
        // count.
        f.Rect();
        uint32_t count = f.U32();
        bool small = type >= EMR_POLYBEZIER16;
        std::vector<POINT> pts = ReadPoints(f, count, small);
        if (pts.size() != count || !f.Ok())
            return false;
        // The 16-bit types run in the same order as the 32-bit ones, so a shift maps one block
        // onto the other: EMR_POLYLINE16 is 87, and 87 - 85 + 2 = 4, which is EMR_POLYLINE. Only
        // the point format differs, and ReadPoints has already dealt with that.
        DWORD base = small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type;
        DWORD n = static_cast<DWORD>(pts.size());
        switch (base) {
        case EMR_POLYBEZIER: return PolyBezier(hdc, pts.data(), n);
        case EMR_POLYGON: return Polygon(hdc, pts.data(), static_cast<int>(n));
        case EMR_POLYLINE: return Polyline(hdc, pts.data(), static_cast<int>(n));
        case EMR_POLYBEZIERTO: return PolyBezierTo(hdc, pts.data(), n);
        default: return PolylineTo(hdc, pts.data(), n);
        }
    }
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: {
        f.Rect();
        uint32_t polys = f.U32(), total = f.U32();
        // Each count takes four bytes, so this bounds the allocation below by the size of the
        // record.
        if (polys > f.Left() / 4)
            return false;
        std::vector<INT> counts(polys);
        // Counts are added as unsigned values in 64 bits, so that they cannot wrap round to the
        // stated total. Counts of 5 and 0xFFFFFFFF add up to 4294967300; in 32 bits they would
        // give 4, match a total of 4, and send the drawing call far past the points.
        uint64_t sum = 0;
        for (INT& c : counts) {
            c = static_cast<INT>(f.U32());
            sum += static_cast<uint32_t>(c);
        }
        bool small = type >= EMR_POLYPOLYLINE16;
        std::vector<POINT> pts = ReadPoints(f, total, small);
        if (!f.Ok() || pts.size() != total || sum != total || !polys)
            return false;
        if (type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16)
            return PolyPolygon(hdc, pts.data(), counts.data(), static_cast<int>(polys));
        // PolyPolyline takes its counts as DWORD where PolyPolygon takes INT, hence the copy.
        std::vector<DWORD> dcounts(counts.begin(), counts.end());
        return PolyPolyline(hdc, pts.data(), dcounts.data(), polys);
    }
    case EMR_POLYDRAW: case EMR_POLYDRAW16: {
        f.Rect();
        uint32_t count = f.U32();
        std::vector<POINT> pts = ReadPoints(f, count, type == EMR_POLYDRAW16);
        // After the points comes one type byte for each of them, so at least count bytes must be
        // left.
        if (pts.size() != count || f.Left() < count)
            return false;
        std::vector<BYTE> kinds(count);
        // Type bytes are unpacked from words, low byte first: 0x00000206 gives 6 (move), then 2
        // (line). With 5 points, two words are read and the inner test drops the three spare bytes
        // of the second.
        for (uint32_t i = 0; i < count; i += 4) {
            uint32_t v = f.U32();
            for (uint32_t k = 0; k < 4 && i + k < count; ++k)
                kinds[i + k] = static_cast<BYTE>(v >> (8 * k));
        }
        return PolyDraw(hdc, pts.data(), kinds.data(), static_cast<int>(count));
    }
    // In this and the following one-line cases Ok() comes first in the && chain, so a truncated
    // record leaves the DC as it was.
    case EMR_SETWINDOWEXTEX: { POINT p = f.Point(); return f.Ok() && SetWindowExtEx(hdc, p.x, p.y, nullptr); }
    case EMR_SETWINDOWORGEX: { POINT p = f.Point(); return f.Ok() && SetWindowOrgEx(hdc, p.x, p.y, nullptr); }
    case EMR_SETVIEWPORTEXTEX: { POINT p = f.Point(); return f.Ok() && SetViewportExtEx(hdc, p.x, p.y, nullptr); }
    case EMR_SETVIEWPORTORGEX: { POINT p = f.Point(); return f.Ok() && SetViewportOrgEx(hdc, p.x, p.y, nullptr); }
    case EMR_SETBRUSHORGEX: { POINT p = f.Point(); return f.Ok() && SetBrushOrgEx(hdc, p.x, p.y, nullptr); }
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: {
        int xn = f.I32(), xd = f.I32(), yn = f.I32(), yd = f.I32();
        if (!f.Ok())
            return false;
        return type == EMR_SCALEVIEWPORTEXTEX ? ScaleViewportExtEx(hdc, xn, xd, yn, yd, nullptr)
                                              : ScaleWindowExtEx(hdc, xn, xd, yn, yd, nullptr);
    }
    case EMR_SETPIXELV: {
        POINT p = f.Point();
        COLORREF c = f.U32();
        return f.Ok() && SetPixelV(hdc, p.x, p.y, c);
    }
    case EMR_SETMAPMODE: { uint32_t v = f.U32(); return f.Ok() && SetMapMode(hdc, static_cast<int>(v)); }
    case EMR_SETBKMODE: { uint32_t v = f.U32(); return f.Ok() && SetBkMode(hdc, static_cast<int>(v)); }
    case EMR_SETPOLYFILLMODE: { uint32_t v = f.U32(); return f.Ok() && SetPolyFillMode(hdc, static_cast<int>(v)); }
    case EMR_SETROP2: { uint32_t v = f.U32(); return f.Ok() && SetROP2(hdc, static_cast<int>(v)); }
    case EMR_SETSTRETCHBLTMODE: { uint32_t v = f.U32(); return f.Ok() && SetStretchBltMode(hdc, static_cast<int>(v)); }
    case EMR_SETTEXTALIGN: { uint32_t v = f.U32(); return f.Ok() && SetTextAlign(hdc, v) != GDI_ERROR; }
    // The setter returns the previous colour, and black is 0, so success has to be tested against
    // CLR_INVALID and not against zero. Text alignment is compared with GDI_ERROR for the same
    // reason.
    case EMR_SETTEXTCOLOR: { uint32_t v = f.U32(); return f.Ok() && SetTextColor(hdc, v) != CLR_INVALID; }
    case EMR_SETBKCOLOR: { uint32_t v = f.U32(); return f.Ok() && SetBkColor(hdc, v) != CLR_INVALID; }
    case EMR_SETARCDIRECTION: { uint32_t v = f.U32(); return f.Ok() && SetArcDirection(hdc, static_cast<int>(v)); }
    // A limit below 1 is not valid, so it is replaced by 10, the GDI default. NaN fails the
    // comparison as well and also becomes 10.
    case EMR_SETMITERLIMIT: { float v = f.F32(); return f.Ok() && SetMiterLimit(hdc, v >= 1 ? v : 10, nullptr); }
    // ERROR is the failure value of the clip calls. An empty resulting clip is a success with its
    // own non-zero code, so it does not count as a failed record.
    case EMR_OFFSETCLIPRGN: { POINT p = f.Point(); return f.Ok() && OffsetClipRgn(hdc, p.x, p.y) != ERROR; }
    case EMR_MOVETOEX: { POINT p = f.Point(); return f.Ok() && MoveToEx(hdc, p.x, p.y, nullptr); }
    case EMR_LINETO: { POINT p = f.Point(); return f.Ok() && LineTo(hdc, p.x, p.y); }
    case EMR_EXCLUDECLIPRECT: { RECT r = f.Rect(); return f.Ok() && ExcludeClipRect(hdc, r.left, r.top, r.right, r.bottom) != ERROR; }
    case EMR_INTERSECTCLIPRECT: { RECT r = f.Rect(); return f.Ok() && IntersectClipRect(hdc, r.left, r.top, r.right, r.bottom) != ERROR; }
    case EMR_SETWORLDTRANSFORM: case EMR_MODIFYWORLDTRANSFORM: {
        XFORM x{};
        x.eM11 = f.F32();
        x.eM12 = f.F32();
        x.eM21 = f.F32();
        x.eM22 = f.F32();
        x.eDx = f.F32();
        x.eDy = f.F32();
        // Only the modify record carries a mode word. Reading one for the set record would run
        // past its end and make Ok() false.
        const DWORD mode = type == EMR_SETWORLDTRANSFORM ? 0 : f.U32();
        auto dc = GetDc(hdc);
        // Pictures play in advanced mode: their transforms apply whatever the target's mode.
        return f.Ok() && dc && ChangeWorldTransform(*dc, &x, mode);
    }
    case EMR_SAVEDC: return SaveDC(hdc) != 0;
    // The level is signed: a negative value counts back from the current state, so -1 undoes the
    // latest save.
    case EMR_RESTOREDC: { int v = f.I32(); return f.Ok() && RestoreDC(hdc, v); }
    case EMR_SELECTOBJECT: {
        uint32_t index = f.U32();
        HGDIOBJ o = pb.Object(index);
        return f.Ok() && o && SelectObject(hdc, o);
    }
    case EMR_DELETEOBJECT: {
        uint32_t index = f.U32();
        // Index 0 is refused because that slot holds the metafile's own handle. The slot is
        // cleared after the delete, so neither a second delete record nor the clean-up in
        // EnumEnhMetaFile frees the object again.
        if (!f.Ok() || index == 0 || index >= pb.size || !pb.table[index])
            return false;
        DeleteObject(pb.table[index]);
        pb.table[index] = nullptr;
        return true;
    }
    case EMR_CREATEPEN: {
        uint32_t index = f.U32();
        LOGPEN lp{};
        lp.lopnStyle = f.U32();
        lp.lopnWidth = f.Point();
        lp.lopnColor = f.U32();
        if (!f.Ok())
            return false;
        HPEN pen = CreatePenIndirect(&lp);
        if (!pen)
            return false;
        pb.Store(index, pen);
        return true;
    }
    case EMR_EXTCREATEPEN: {
        uint32_t index = f.U32();
        uint32_t off_bmi = f.U32(), cb_bmi = f.U32(), off_bits = f.U32(), cb_bits = f.U32();
        DWORD style = f.U32(), width = f.U32();
        LOGBRUSH lb{f.U32(), f.U32(), f.U32()};
        uint32_t entries = f.U32();
        // ExtCreatePen accepts at most 16 dash entries. They must also fit in what is left of the
        // record before the vector is sized.
        if (!f.Ok() || entries > 16 || entries > f.Left() / 4)
            return false;
        std::vector<DWORD> dashes(entries);
        for (DWORD& d : dashes)
            d = f.U32();
        // Declared outside the branch because lb.lbHatch may point into it; the block has to live
        // until ExtCreatePen has returned.
        std::vector<uint8_t> packed;
        if ((style & PS_TYPE_MASK) == PS_GEOMETRIC && (lb.lbStyle == BS_DIBPATTERN || lb.lbStyle == BS_DIBPATTERNPT)) {
            // The pen's pattern lies in the record; the pen is made from a packed copy of it.
            packed = ReadPackedDib(f, off_bmi, cb_bmi, off_bits, cb_bits,
                                   lb.lbColor == DIB_PAL_COLORS ? DIB_RGB_COLORS : UINT(lb.lbColor));
            if (packed.empty())
                return false;
            lb = LOGBRUSH{BS_DIBPATTERNPT, DIB_RGB_COLORS, reinterpret_cast<ULONG_PTR>(packed.data())};
        } else if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED) {
            // The other brush styles would need a handle or pointer in lbHatch, which a number
            // stored in a record cannot supply. The pen falls back to solid and keeps lbColor.
            lb.lbStyle = BS_SOLID;
        }
        // ExtCreatePen requires a width of 1 for cosmetic pens, so the stored width is overridden.
        if ((style & PS_TYPE_MASK) == PS_COSMETIC)
            width = 1;
        HPEN pen = ExtCreatePen(style, width, &lb, entries, entries ? dashes.data() : nullptr);
        if (!pen)
            return false;
        pb.Store(index, pen);
        return true;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        uint32_t index = f.U32();
        LOGBRUSH lb{f.U32(), f.U32(), f.U32()};
        if (!f.Ok())
            return false;
        // As with pens, a style that would take lbHatch for a handle or a pointer becomes a solid
        // brush in lbColor. Pattern brushes have their own record types, handled in the next case.
        if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED)
            lb.lbStyle = BS_SOLID;
        HBRUSH brush = CreateBrushIndirect(&lb);
        if (!brush)
            return false;
        pb.Store(index, brush);
        return true;
    }
    case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_CREATEMONOBRUSH: {
        uint32_t index = f.U32(), usage = f.U32();
        uint32_t off_bmi = f.U32(), cb_bmi = f.U32(), off_bits = f.U32(), cb_bits = f.U32();
        if (!f.Ok())
            return false;
        auto pattern = ReadDib(f, off_bmi, cb_bmi, off_bits, cb_bits, usage == DIB_PAL_COLORS ? DIB_RGB_COLORS : usage);
        if (!pattern)
            return false;
        // The brush object is filled in directly and shares the bitmap that ReadDib has already
        // made and checked, so the DIB need not be packed and decoded again.
        auto brush = std::make_shared<Brush>();
        brush->style = BS_DIBPATTERNPT;
        brush->pattern = pattern;
        pb.Store(index, RegisterObject(brush));
        return true;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        uint32_t index = f.U32();
        // This one test also covers a missing index: if that read overran, Left() is 0. Data after
        // the LOGFONTW is ignored.
        if (f.Left() < sizeof(LOGFONTW))
            return false;
        LOGFONTW lf;
        std::memcpy(&lf, body + f.At(), sizeof lf);
        // The stored face name may fill the whole array, so a terminator is forced before the name
        // is used as a string.
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
        HFONT font = CreateFontIndirectW(&lf);
        if (!font)
            return false;
        pb.Store(index, font);
        return true;
    }
    case EMR_ELLIPSE: { RECT r = f.Rect(); return f.Ok() && Ellipse(hdc, r.left, r.top, r.right, r.bottom); }
    case EMR_RECTANGLE: { RECT r = f.Rect(); return f.Ok() && Rectangle(hdc, r.left, r.top, r.right, r.bottom); }
    case EMR_ROUNDRECT: {
        RECT r = f.Rect();
        POINT c = f.Point();
        return f.Ok() && RoundRect(hdc, r.left, r.top, r.right, r.bottom, c.x, c.y);
    }
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: {
        RECT r = f.Rect();
        POINT a = f.Point(), b = f.Point();
        if (!f.Ok())
            return false;
        auto call = type == EMR_ARC ? Arc : type == EMR_CHORD ? Chord : type == EMR_PIE ? Pie : ArcTo;
        return call(hdc, r.left, r.top, r.right, r.bottom, a.x, a.y, b.x, b.y);
    }
    case EMR_ANGLEARC: {
        POINT c = f.Point();
        uint32_t radius = f.U32();
        float start = f.F32(), sweep = f.F32();
        return f.Ok() && AngleArc(hdc, c.x, c.y, radius, start, sweep);
    }
    case EMR_EXTFLOODFILL: {
        POINT p = f.Point();
        COLORREF c = f.U32();
        uint32_t mode = f.U32();
        return f.Ok() && ExtFloodFill(hdc, p.x, p.y, c, mode);
    }
    case EMR_BEGINPATH: return BeginPath(hdc);
    case EMR_ENDPATH: return EndPath(hdc);
    case EMR_CLOSEFIGURE: return CloseFigure(hdc);
    case EMR_FILLPATH: return FillPath(hdc);
    case EMR_STROKEANDFILLPATH: return StrokeAndFillPath(hdc);
    case EMR_STROKEPATH: return StrokePath(hdc);
    case EMR_FLATTENPATH: return FlattenPath(hdc);
    case EMR_WIDENPATH: return WidenPath(hdc);
    case EMR_ABORTPATH: return AbortPath(hdc);
    case EMR_SELECTCLIPPATH: { uint32_t mode = f.U32(); return f.Ok() && SelectClipPath(hdc, static_cast<int>(mode)); }
    case EMR_GDICOMMENT: {
        uint32_t size = f.U32();
        // GdiComment gets a bare pointer into the record, so the stated size must fit in the bytes
        // after it.
        if (!f.Ok() || size > f.Left())
            return false;
        return GdiComment(hdc, size, body + f.At());
    }
    case EMR_EXTSELECTCLIPRGN: {
        uint32_t cb = f.U32(), mode = f.U32();
        if (!f.Ok())
            return false;
        // A copy without region data means "no clip region", so the clip is reset. In any other
        // mode a block this short is refused by ReadRegion.
        if (mode == RGN_COPY && cb < sizeof(RGNDATAHEADER))
            return SelectClipRgn(hdc, nullptr) != ERROR;
        // Clip regions are stored in device units of the recording; place them as the picture.
        auto dc = GetDc(hdc);
        // The matrix only scales and shifts, using the placement that PlacePicture put in the DC:
        // with post_sx = 2 and post_dx = 10, a recorded x of 5 lands on 20. PlayEnhMetaFileRecord
        // has already checked that hdc names a DC.
        XFORM place{static_cast<FLOAT>(dc->s.post_sx), 0, 0, static_cast<FLOAT>(dc->s.post_sy),
                    static_cast<FLOAT>(dc->s.post_dx), static_cast<FLOAT>(dc->s.post_dy)};
        HRGN rgn = ReadRegion(f, cb, &place);
        if (!rgn)
            return false;
        bool ok = ExtSelectClipRgn(hdc, rgn, static_cast<int>(mode)) != ERROR;
        DeleteObject(rgn);
        return ok;
    }
    case EMR_FILLRGN: case EMR_FRAMERGN: case EMR_INVERTRGN: case EMR_PAINTRGN: {
        f.Rect();
        uint32_t cb = f.U32();
        // Only the fill and frame records have a brush index. Reading it for the other two would
        // swallow the first word of their region data.
        uint32_t brush = (type == EMR_FILLRGN || type == EMR_FRAMERGN) ? f.U32() : 0;
        POINT frame{0, 0};
        if (type == EMR_FRAMERGN)
            frame = f.Point();
        if (!f.Ok())
            return false;
        // No transform here, unlike the clip case: these drawing calls take the region in logical
        // units and apply the DC's mapping themselves.
        HRGN rgn = ReadRegion(f, cb, nullptr);
        if (!rgn)
            return false;
        bool ok;
        switch (type) {
        case EMR_FILLRGN: ok = FillRgn(hdc, rgn, static_cast<HBRUSH>(pb.Object(brush))); break;
        case EMR_FRAMERGN: ok = FrameRgn(hdc, rgn, static_cast<HBRUSH>(pb.Object(brush)), frame.x, frame.y); break;
        case EMR_INVERTRGN: ok = InvertRgn(hdc, rgn); break;
        default: ok = PaintRgn(hdc, rgn); break;
        }
        DeleteObject(rgn);
        return ok;
    }
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT: {
        f.Rect();
        int x = f.I32(), y = f.I32(), cx = f.I32(), cy = f.I32();
        // The word depends on the record type: a raster operation for the plain blits, the packed
        // blend function for EMR_ALPHABLEND, and the transparent colour for EMR_TRANSPARENTBLT.
        DWORD rop = f.U32();
        int sx = f.I32(), sy = f.I32();
        f.Skip(24);  // source world transform
        f.U32();     // source background colour
        UINT usage = f.U32();
        uint32_t off_bmi = f.U32(), cb_bmi = f.U32(), off_bits = f.U32(), cb_bits = f.U32();
        // A BitBlt record stores no source size. The source then equals the destination in size,
        // which lets StretchBlt below serve both kinds.
        int scx = cx, scy = cy;
        if (type != EMR_BITBLT) {
            scx = f.I32();
            scy = f.I32();
        }
        if (!f.Ok())
            return false;
        // Without a stored bitmap only a BitBlt can be played, as a pattern fill with its raster
        // operation. The other types need a source and fail.
        if (!cb_bmi)
            return type == EMR_BITBLT && PatBlt(hdc, x, y, cx, cy, rop);
        auto bitmap = ReadDib(f, off_bmi, cb_bmi, off_bits, cb_bits, usage == DIB_PAL_COLORS ? DIB_RGB_COLORS : usage);
        if (!bitmap)
            return false;
        // The decoded bitmap gets a temporary handle so that it can be selected into a memory DC
        // and pass through the ordinary blit calls.
        HBITMAP hb = reinterpret_cast<HBITMAP>(RegisterObject(bitmap));
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(src, hb);
        bool ok;
        if (type == EMR_ALPHABLEND) {
            // The blend fields are unpacked from the lowest byte up: 0x01800000 is operation 0,
            // flags 0, constant alpha 128 and alpha format 1.
            BLENDFUNCTION bf{static_cast<BYTE>(rop), static_cast<BYTE>(rop >> 8), static_cast<BYTE>(rop >> 16),
                             static_cast<BYTE>(rop >> 24)};
            ok = AlphaBlend(hdc, x, y, cx, cy, src, sx, sy, scx, scy, bf);
        } else if (type == EMR_TRANSPARENTBLT) {
            ok = TransparentBlt(hdc, x, y, cx, cy, src, sx, sy, scx, scy, rop);
        } else {
            ok = StretchBlt(hdc, x, y, cx, cy, src, sx, sy, scx, scy, rop);
        }
        // The bitmap is taken out of the DC first, then the DC goes, and the bitmap last, because
        // a bitmap should not be deleted while it is selected.
        SelectObject(src, old);
        DeleteDC(src);
        DeleteObject(hb);
        return ok;
    }
    case EMR_MASKBLT: case EMR_PLGBLT: {
        f.Rect();
        POINT corners[3] = {};
        int x = 0, y = 0, cx = 0, cy = 0, sx = 0, sy = 0, scx = 0, scy = 0;
        DWORD rop = SRCCOPY;
        // The two layouts part here and meet again at the source transform. MaskBlt has a
        // rectangle and a raster operation but no source size; PlgBlt has three corners (upper
        // left, upper right, lower left) and a source size. The commas are operators, so the reads
        // keep their order.
        if (type == EMR_MASKBLT) {
            x = f.I32(), y = f.I32(), cx = f.I32(), cy = f.I32();
            rop = f.U32();
            sx = f.I32(), sy = f.I32();
        } else {
            for (POINT& p : corners)
                p = f.Point();
            sx = f.I32(), sy = f.I32(), scx = f.I32(), scy = f.I32();
        }
        f.Skip(24);  // source world transform
        f.U32();     // source background colour
        UINT usage = f.U32();
        uint32_t off_bmi = f.U32(), cb_bmi = f.U32(), off_bits = f.U32(), cb_bits = f.U32();
        int mx = f.I32(), my = f.I32();
        // The colour usage of the mask is passed over; the mask is read with DIB_RGB_COLORS below.
        f.U32();
        uint32_t moff_bmi = f.U32(), mcb_bmi = f.U32(), moff_bits = f.U32(), mcb_bits = f.U32();
        if (!f.Ok() || !cb_bmi)
            return false;
        auto bitmap = ReadDib(f, off_bmi, cb_bmi, off_bits, cb_bits, usage == DIB_PAL_COLORS ? DIB_RGB_COLORS : usage);
        std::shared_ptr<Bitmap> mask;
        if (mcb_bmi) {
            // Masks are one bit deep: what is not black in the stored picture is set.
            auto colors = ReadDib(f, moff_bmi, mcb_bmi, moff_bits, mcb_bits, DIB_RGB_COLORS);
            mask = colors ? MakeBitmap(colors->width, colors->height, 1, false, false) : nullptr;
            if (!mask)
                return false;
            SetMonoColors(*mask);
            // One row of 32-bit colours serves as scratch space for every line: it is read from
            // the stored picture, reduced to black or white, and written to the mask.
            std::vector<uint32_t> row(size_t(colors->width));
            for (int yy = 0; yy < colors->height; ++yy) {
                ReadRow(*colors, yy, 0, colors->width, row.data());
                // Only the low 24 bits count, so a set top byte does not make black look coloured:
                // 0xFF000000 becomes 0, while 0x00000100 becomes 0xFFFFFF.
                for (uint32_t& v : row)
                    v = (v & 0xFFFFFF) ? 0xFFFFFF : 0;
                WriteRow(*mask, yy, 0, colors->width, row.data());
            }
        }
        if (!bitmap)
            return false;
        HBITMAP hb = reinterpret_cast<HBITMAP>(RegisterObject(bitmap));
        // Null when the record stores no mask, and it is then passed on as such to either call.
        HBITMAP hm = mask ? reinterpret_cast<HBITMAP>(RegisterObject(mask)) : nullptr;
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(src, hb);
        const bool ok = type == EMR_MASKBLT ? MaskBlt(hdc, x, y, cx, cy, src, sx, sy, hm, mx, my, rop)
                                            : PlgBlt(hdc, corners, src, sx, sy, scx, scy, hm, mx, my);
        SelectObject(src, old);
        DeleteDC(src);
        DeleteObject(hb);
        if (hm)
            DeleteObject(hm);
        return ok;
    }
    case EMR_STRETCHDIBITS: case EMR_SETDIBITSTODEVICE: {
        f.Rect();
        int x = f.I32(), y = f.I32(), sx = f.I32(), sy = f.I32(), scx = f.I32(), scy = f.I32();
        uint32_t off_bmi = f.U32(), cb_bmi = f.U32(), off_bits = f.U32(), cb_bits = f.U32();
        UINT usage = f.U32();
        if (type == EMR_SETDIBITSTODEVICE) {
            UINT start = f.U32(), lines = f.U32();
            std::vector<uint8_t> info;
            const uint8_t* bits = nullptr;
            if (!f.Ok())
                return false;
            // The stored rows are only the `lines` rows given; check them against the header.
            const uint8_t* bmi = f.Range(off_bmi, cb_bmi);
            bits = f.Range(off_bits, cb_bits);
            if (!bmi || !bits || cb_bmi < sizeof(BITMAPINFOHEADER))
                return false;
            info.assign(std::max<size_t>(kMaxDibInfo, cb_bmi), 0);
            std::memcpy(info.data(), bmi, cb_bmi);
            DibLayout l;
            auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
            // ReadDib is not used because it demands the rows of the full height, and this record
            // may hold just a band of them. For a height of 100 with a stride of 40, 10 stored
            // lines need 400 bytes, not 4,000. The line count is capped at the height both here
            // and in the call.
            if (!ReadDibLayout(bi, DIB_RGB_COLORS, nullptr, l) || l.header_bytes > cb_bmi ||
                uint64_t(l.stride) * std::min<UINT>(lines, static_cast<UINT>(l.height)) > cb_bits)
                return false;
            // This call does not scale, so the one stored size serves for source and destination
            // alike.
            return SetDIBitsToDevice(hdc, x, y, static_cast<DWORD>(scx), static_cast<DWORD>(scy), sx, sy, start,
                                     std::min<UINT>(lines, static_cast<UINT>(l.height)), bits, bi,
                                     usage == DIB_PAL_COLORS ? DIB_RGB_COLORS : usage) != 0;
        }
        DWORD rop = f.U32();
        int cx = f.I32(), cy = f.I32();
        if (!f.Ok())
            return false;
        std::vector<uint8_t> info;
        const uint8_t* bits = nullptr;
        // Without a stored DIB the record is played as a pattern fill of the destination. This has
        // to come before ReadDib, which refuses an empty header.
        if (!cb_bmi)
            return PatBlt(hdc, x, y, cx, cy, rop);
        // Only the checks and the two out values are wanted. The bitmap that ReadDib returns is
        // dropped, and StretchDIBits works from the copied header and the bits in the record.
        if (!ReadDib(f, off_bmi, cb_bmi, off_bits, cb_bits, DIB_RGB_COLORS, &info, &bits))
            return false;
        return StretchDIBits(hdc, x, y, cx, cy, sx, sy, scx, scy, bits, reinterpret_cast<BITMAPINFO*>(info.data()),
                             DIB_RGB_COLORS, rop) != 0;
    }
    case EMR_EXTTEXTOUTW: case EMR_EXTTEXTOUTA: {
        f.Rect();
        f.U32();  // graphics mode
        // Two scale values, read only to bring the cursor to the reference point.
        f.F32();
        f.F32();
        POINT ref = f.Point();
        uint32_t chars = f.U32(), off_string = f.U32(), options = f.U32();
        RECT rect = f.Rect();
        uint32_t off_dx = f.U32();
        if (!f.Ok())
            return false;
        const bool wide = type == EMR_EXTTEXTOUTW;
        // The byte count is formed in 64 bits: 0x80000001 wide characters would come to just 2
        // bytes in 32 bits and pass the range check.
        const uint8_t* text = f.Range(off_string, uint64_t(chars) * (wide ? 2 : 1));
        // Text without characters may have an offset that Range refuses. That is accepted, since
        // the record can still fill its opaque rectangle.
        if (!text && chars)
            return false;
        std::vector<INT> dx;
        if (off_dx && chars) {
            const uint8_t* d = f.Range(off_dx, uint64_t(chars) * 4);
            // If the spacing array does not lie inside the record, the text is still drawn, with
            // the font's own advances.
            if (d) {
                dx.resize(chars);
                std::memcpy(dx.data(), d, size_t(chars) * 4);
            }
        }
        // The rectangle has a meaning only with these two options; otherwise null is passed and
        // the stored values are ignored.
        const RECT* r = (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rect : nullptr;
        if (wide) {
            std::u16string s = chars ? Utf16(text, chars) : std::u16string();
            return ExtTextOutW(hdc, ref.x, ref.y, options & ~ETO_GLYPH_INDEX, r, s.data(), chars, dx.empty() ? nullptr : dx.data());
        }
        std::string s(reinterpret_cast<const char*>(text), chars);
        return ExtTextOutA(hdc, ref.x, ref.y, options, r, s.data(), chars, dx.empty() ? nullptr : dx.data());
    }
    default:
        return true;  // records we do not draw are skipped, as GDI skips unknown ones
    }
}

// Records are kept as offsets, not pointers, so the list does not depend on where the bytes are
// held.
struct Parsed {
    ENHMETAHEADER header{};
    std::vector<std::pair<size_t, size_t>> records;  // offset, size
};

// Walks the records: each has a sane size inside the data; the first is the header.
bool Parse(const std::vector<uint8_t>& bytes, Parsed& out) {
    if (bytes.size() < kMinHeader)
        return false;
    std::memset(&out.header, 0, sizeof out.header);
    uint32_t first_size;
    std::memcpy(&first_size, bytes.data() + 4, 4);
    // The copy stops at the smallest of the structure, the data and the size the header claims. An
    // 88-byte header therefore leaves the later fields at the zeros set above, and no bytes of the
    // second record are taken for header fields.
    std::memcpy(&out.header, bytes.data(), std::min<size_t>({sizeof out.header, bytes.size(), first_size}));
    if (out.header.iType != EMR_HEADER || out.header.dSignature != ENHMETA_SIGNATURE || first_size < kMinHeader)
        return false;
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < kRecordHead)
            return false;
        uint32_t type, size;
        std::memcpy(&type, bytes.data() + pos, 4);
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        // A size below 8 is refused because the walk could stand still: a size of 0 would never
        // move pos. Multiples of four keep the records aligned, and comparing with the bytes left
        // avoids a sum that might overflow.
        if (size < kRecordHead || size % 4 || size > bytes.size() - pos)
            return false;
        out.records.emplace_back(pos, size);
        pos += size;
        // Anything after the end record is ignored. Data without an end record also passes,
        // provided its records fill it exactly.
        if (type == EMR_EOF)
            break;
    }
    return !out.records.empty();
}

std::shared_ptr<EnhMetaFile> Get(HENHMETAFILE h) { return Lookup<EnhMetaFile>(h); }

// Parsing serves only as a check before the bytes are stored. The record list is not kept, so
// functions that need the header or the records call Parse again. Each success registers a new
// handle, which the caller must delete.
HENHMETAFILE FromBytes(std::vector<uint8_t> bytes) {
    Parsed p;
    if (!Parse(bytes, p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto emf = std::make_shared<EnhMetaFile>();
    emf->bytes = std::move(bytes);
    return reinterpret_cast<HENHMETAFILE>(RegisterObject(emf));
}

// Places the picture frame on the rectangle, composed with the DC's own mapping.
void PlacePicture(Dc& dc, const ENHMETAHEADER& h, const RECT* rect) {
    // Device pixels for each 0.01 mm, the unit of the frame. 1,920 pixels across 508 mm give 1920
    // / 50800, about 0.038. A header without a physical size is taken as 96 pixels per inch, an
    // inch being 2,540 units.
    double dev_x = h.szlMillimeters.cx > 0 ? double(h.szlDevice.cx) / (h.szlMillimeters.cx * 100.0) : 96 / 2540.0;
    double dev_y = h.szlMillimeters.cy > 0 ? double(h.szlDevice.cy) / (h.szlMillimeters.cy * 100.0) : 96 / 2540.0;
    double fl = h.rclFrame.left * dev_x, ft = h.rclFrame.top * dev_y;
    double fw = (double(h.rclFrame.right) - h.rclFrame.left) * dev_x, fh = (double(h.rclFrame.bottom) - h.rclFrame.top) * dev_y;
    double psx = 1, psy = 1, pdx = 0, pdy = 0;
    // Without a rectangle, or with an empty or inverted frame, the picture keeps its recorded
    // pixels at scale 1. The test also keeps zero out of the divisions.
    if (rect && fw > 0 && fh > 0) {
        psx = (double(rect->right) - rect->left) / fw;
        psy = (double(rect->bottom) - rect->top) / fh;
        // The offset brings the frame's left edge to the rectangle's. A frame 100 pixels wide
        // starting at 20, placed on 50 to 250, has scale 2 and offset 50 - 40 = 10, so 20 goes to
        // 50 and 120 to 250.
        pdx = rect->left - fl * psx;
        pdy = rect->top - ft * psy;
    }
    // Mapping the logical origin gives the offset of the DC's current mapping. This and the scales
    // must be taken now, since the state they come from is replaced at the end.
    double bx = 0, by = 0;
    dc.LpToDp(bx, by);
    const double bsx = dc.ScaleX(), bsy = dc.ScaleY();
    // The picture starts from a default state, so the target's mapping mode, colours and the like
    // do not leak into it. Only the selected objects, their handles and the clip carry over. The
    // old state is lost here, so the caller must save the DC beforehand.
    DcState fresh;
    fresh.pen = dc.s.pen;
    fresh.brush = dc.s.brush;
    fresh.font = dc.s.font;
    fresh.bitmap = dc.s.bitmap;
    fresh.palette = dc.s.palette;
    fresh.pen_handle = dc.s.pen_handle;
    fresh.brush_handle = dc.s.brush_handle;
    fresh.font_handle = dc.s.font_handle;
    fresh.bitmap_handle = dc.s.bitmap_handle;
    fresh.palette_handle = dc.s.palette_handle;
    fresh.clip = dc.s.clip;
    // The picture's placement applies first and the DC's old mapping second. With bsx = 1.5, bx =
    // 4, psx = 2 and pdx = 10, the results are scale 3 and offset 19, so x = 20 lands on 79, the
    // same as 1.5 * 50 + 4.
    fresh.post_sx = bsx * psx;
    fresh.post_sy = bsy * psy;
    fresh.post_dx = bsx * pdx + bx;
    fresh.post_dy = bsy * pdy + by;
    dc.s = fresh;
}

}  // namespace
}  // namespace pd::gdi

using namespace pd::gdi;

extern "C" {

namespace {

// Holds the bytes of an old-style metafile as they were given; the functions here check, store and
// return them but do not play them.
struct WindowsMetaFile : pd::gdi::Object {
    static constexpr ObjectKind kKind = ObjectKind::MetaFile;
    WindowsMetaFile() : Object(kKind) {}
    std::vector<uint8_t> bytes;
};

// The standard header: type 1 (memory) or 2 (disk), a header of 9 words, version 0x100 or
// 0x300, and a file size in words that the bytes hold.
bool WindowsMetaFileHeaderFits(const BYTE* data, UINT size) {
    constexpr UINT kHeader = 18;
    if (!data || size < kHeader)
        return false;
    auto word = [data](UINT at) { return static_cast<uint32_t>(data[at] | (data[at + 1] << 8)); };
    // The size is two words, low half first, and counts 16-bit units: 12 means 24 bytes. Doubling
    // is done in 64 bits because 0x80000009 would wrap to 18 in 32 bits and look like a bare
    // header.
    const uint32_t words = word(6) | (word(8) << 16);
    return (word(0) == 1 || word(0) == 2) && word(2) == 9 && (word(4) == 0x100 || word(4) == 0x300) &&
           uint64_t{words} * 2 >= kHeader && uint64_t{words} * 2 <= size;
}

}  // namespace

HMETAFILE WINAPI SetMetaFileBitsEx(UINT size, const BYTE* data) {
    if (!WindowsMetaFileHeaderFits(data, size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mf = std::make_shared<WindowsMetaFile>();
    mf->bytes.assign(data, data + size);
    return reinterpret_cast<HMETAFILE>(RegisterObject(mf));
}

// A null buffer asks for the size needed. A buffer that is too small gets nothing and the result
// is 0, so a caller never receives a partial metafile.
UINT WINAPI GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID data) {
    auto mf = Lookup<WindowsMetaFile>(metafile);
    if (!mf) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const UINT n = static_cast<UINT>(mf->bytes.size());
    if (!data)
        return n;
    if (size < n)
        return 0;
    std::memcpy(data, mf->bytes.data(), n);
    return n;
}

BOOL WINAPI DeleteMetaFile(HMETAFILE metafile) {
    // The typed lookup comes first, so a handle to another kind of object is refused and not
    // unregistered.
    return Lookup<WindowsMetaFile>(metafile) && UnregisterObject(metafile) ? TRUE : FALSE;
}

BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE emf) {
    return Get(emf) && UnregisterObject(emf) ? TRUE : FALSE;
}

HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT size, const BYTE* data) {
    if (!data || !size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return FromBytes(std::vector<uint8_t>(data, data + size));
}

UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, LPBYTE data) {
    auto e = Get(emf);
    if (!e)
        return 0;
    UINT n = static_cast<UINT>(e->bytes.size());
    if (!data)
        return n;
    if (size < n)
        return 0;
    std::memcpy(data, e->bytes.data(), n);
    return n;
}

UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* header) {
    auto e = Get(emf);
    if (!e)
        return 0;
    Parsed p;
    if (!Parse(e->bytes, p))
        return 0;
    // An older, shorter header reports its own size, so a caller can tell that the later fields
    // are not there.
    UINT n = std::min<UINT>(sizeof(ENHMETAHEADER), p.header.nSize);
    if (!header)
        return n;
    // Unlike the bits functions, this one fills a short buffer with as much of the header as fits
    // and returns the number of bytes copied.
    n = std::min(n, size);
    std::memcpy(header, &p.header, n);
    return n;
}

HENHMETAFILE WINAPI GetEnhMetaFileA(LPCSTR file) {
    FILE* f = file ? std::fopen(file, "rb") : nullptr;
    if (!f) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    constexpr size_t kMaxFile = 256u << 20;
    // The loop stops once the limit has been passed, so memory use exceeds it by one chunk at
    // most. The overshoot is what lets the test below tell a file that is too large from one of
    // exactly the permitted size.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= kMaxFile)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    if (bytes.size() > kMaxFile) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return FromBytes(std::move(bytes));
}

HENHMETAFILE WINAPI CopyEnhMetaFileA(HENHMETAFILE emf, LPCSTR file) {
    auto e = Get(emf);
    if (!e)
        return nullptr;
    if (file) {
        FILE* f = std::fopen(file, "wb");
        bool ok = f && std::fwrite(e->bytes.data(), 1, e->bytes.size(), f) == e->bytes.size();
        // Buffered data may not reach the disk until the close, so a failed close counts as a
        // failed copy. fclose stands first in the expression so that the file is closed even after
        // a failed write.
        if (f)
            ok = std::fclose(f) == 0 && ok;
        if (!ok)
            return nullptr;
    }
    // The bytes are copied, so the new handle has a life of its own. With no file name this copy
    // in memory is all that is done.
    return FromBytes(e->bytes);
}

BOOL WINAPI PlayEnhMetaFileRecord(HDC hdc, LPHANDLETABLE table, const ENHMETARECORD* record, UINT handles) {
    // The size test must come before the subtraction below, which would otherwise wrap to a huge
    // body length. The caller must make sure that nSize bytes are really there and that handles is
    // the true number of entries in the table.
    if (!GetDc(hdc) || !record || record->nSize < kRecordHead || !table)
        return FALSE;
    Playback pb{hdc, table->objectHandle, handles};
    return PlayRecord(pb, record->iType, reinterpret_cast<const uint8_t*>(record) + kRecordHead,
                      record->nSize - kRecordHead)
               ? TRUE
               : FALSE;
}

BOOL WINAPI EnumEnhMetaFile(HDC hdc, HENHMETAFILE emf, ENHMFENUMPROC proc, LPVOID param, const RECT* rect) {
    // This shared pointer keeps the bytes alive for the whole walk, even if the callback deletes
    // the metafile handle.
    auto e = Get(emf);
    if (!e || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Parsed p;
    if (!Parse(e->bytes, p))
        return FALSE;
    // A null DC is allowed: the callback then sees the records with nothing saved or placed.
    auto dc = hdc ? GetDc(hdc) : nullptr;
    int saved = 0;
    if (dc) {
        // Saving has to come first, since PlacePicture overwrites the whole state.
        saved = SaveDC(hdc);
        PlacePicture(*dc, p.header, rect);
    }
    // At least one entry, even if the header says 0, because slot 0 is written next.
    const UINT handles = std::max<UINT>(1, p.header.nHandles);
    std::vector<HGDIOBJ> table(handles, nullptr);
    table[0] = reinterpret_cast<HGDIOBJ>(emf);
    BOOL result = TRUE;
    for (const auto& [offset, size] : p.records) {
        const auto* record = reinterpret_cast<const ENHMETARECORD*>(e->bytes.data() + offset);
        if (!proc(hdc, reinterpret_cast<HANDLETABLE*>(table.data()), record, static_cast<int>(handles),
                  reinterpret_cast<LPARAM>(param))) {
            result = FALSE;
            break;
        }
    }
    // Going back to the saved level also drops any saves the picture left open. It is done before
    // the clean-up below, so that the DC has its former pen, brush and font back when the
    // picture's objects are deleted.
    if (dc)
        RestoreDC(hdc, saved);
    // Frees what the picture created but did not delete. It starts at 1 because slot 0 is the
    // caller's metafile handle.
    for (UINT i = 1; i < handles; ++i)
        if (table[i])
            DeleteObject(table[i]);
    return result;
}

namespace {
int CALLBACK PlayOne(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM) {
    PlayEnhMetaFileRecord(hdc, table, record, static_cast<UINT>(handles));
    return 1;  // a record that fails does not stop the picture
}
}  // namespace

BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect) {
    // EnumEnhMetaFile accepts a missing DC, so playback has to refuse one here; otherwise it would
    // walk every record and report success without drawing.
    if (!GetDc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return EnumEnhMetaFile(hdc, emf, PlayOne, nullptr, rect);
}

}  // extern "C"
