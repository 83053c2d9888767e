/*
 * Plays an enhanced metafile held in memory by turning its drawing records into page objects.
 * PlayEx chooses the bytes, PlayBytes checks the header and steps through the records, and
 * DispatchRecord either updates the drawing state or calls a handler. A handler checks that its
 * fields lie inside the record, maps coordinates to twips, gathers pen, brush and colours into an
 * Attributes and calls a builder. While a path bracket is open, figures go to a memory DC instead,
 * and the finished path waits for the next fill, stroke or clip record. ReadHeader has to run
 * first, because the mapping uses the scales it sets.
 */
#include "emf_player.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "../document/document.h"
#include "emf_plus.h"
#include "message_box.h"
#include "object_builders.h"
#include "../document/page.h"
#include "shape_kinds.h"
#include "simple_objects.h"
#include "unit_convert.h"

namespace {

// A record opens with two 32-bit fields, its type and its size, so its own data starts at offset
// 8.
constexpr DWORD kHead = 8;
constexpr DWORD kHeaderMinSize = 88;  // through the reference device's millimetres
constexpr DWORD kPoint32 = 8;
constexpr DWORD kPoint16 = 4;
constexpr DWORD kRgnHeader = sizeof(RGNDATAHEADER);
constexpr DWORD kBitmapHeader = sizeof(BITMAPINFOHEADER);
constexpr DWORD kNullPenHandle = kPDStockHandleBit | NULL_PEN;
constexpr DWORD kNullBrushHandle = kPDStockHandleBit | NULL_BRUSH;
constexpr DWORD kPenTypeMask = 0xF0000;
constexpr DWORD kPenGeometric = 0x10000;
constexpr DWORD kPenStyleMask = 0xF;
constexpr DWORD kPenUserStyle = 7;
constexpr int kMaxPenStyle = 6;
// A pattern brush narrower or lower than this is kept as a small monochrome pattern.
constexpr LONG kSmallPattern = 9;
constexpr double kDegrees = 0.017453292519943295;
constexpr DWORD kDibPalMono = 2;  // DIB_PAL_MONO: colours from the text and background colours
// Device-unit clip regions that reach this far on every side stand for "everything".
constexpr LONG kWholeClip = 3640;

int TruncClamp(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A handle a record names: a stock handle or a table index. Anything else (the handles of
// deleted objects above all, which only the states hold) names nothing.
constexpr DWORD kNoObject = static_cast<DWORD>(kPDMaxMetaObjectIndex) + 1;
DWORD RecordHandle(DWORD h) {
    return (h & kPDStockHandleBit) || h <= static_cast<DWORD>(kPDMaxMetaObjectIndex) ? h : kNoObject;
}

// Bytes a packed EXTLOGPEN with n style entries takes in memory.
size_t ExtPenBytes(DWORD n) { return offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * std::max<DWORD>(n, 1); }

}  // namespace

// The product is formed in 64 bits: 0x40000001 items of 4 bytes would wrap to 4 in 32 bits and
// pass. The offset is tested first, so the subtraction after it cannot go below zero.
bool PDEmfRecord::HasArray(DWORD offset, DWORD count, DWORD itemBytes) const {
    const uint64_t bytes = static_cast<uint64_t>(count) * itemBytes;
    return offset <= m_size && bytes <= m_size - offset;
}

// The target rectangle comes in points and is kept in twips, 20 to the point, so 144 points become
// 2880. Null data gets size 0, which PlayBytes reports as an empty metafile.
CPDEmfPlayer::CPDEmfPlayer(const BYTE* data, DWORD size, CPDDocument* doc, CPDTableShape* target,
                           const RECT& targetPoints)
    : m_data(data), m_size(data ? size : 0), m_doc(doc), m_target(target), m_state(new CPDMetaDCState()) {
    m_targetRect = {TruncClamp(targetPoints.left * 20.0), TruncClamp(targetPoints.top * 20.0),
                    TruncClamp(targetPoints.right * 20.0), TruncClamp(targetPoints.bottom * 20.0)};
}

// A metafile can end inside an open path bracket, and the recording DC is then still there to
// delete.
CPDEmfPlayer::~CPDEmfPlayer() { ClosePathRecorder(); }

void CPDEmfPlayer::ShowMessage(UINT id) {
    m_lastMessage = id;
    PDMessageBoxId(id, MB_ICONEXCLAMATION);
}

bool CPDEmfPlayer::PlayEx(bool fit) {
    m_fit = fit;
    m_lastMessage = 0;
    // Content the record walk cannot use is played from its GDI+ re-recording when there is one.
    BYTE header[kPDEmfHeaderCopy];
    std::vector<BYTE> converted;
    if (DetectEmfPlus(m_data, m_size, header) && ConvertEmfPlus(&converted, header)) {
        const BYTE* original = m_data;
        const DWORD originalSize = m_size;
        // converted has to stay alive for the whole walk, because m_data points into it. The
        // original pointer and size go back before the return, so the player does not keep an
        // address inside a buffer that is about to be freed.
        m_data = converted.data();
        m_size = static_cast<DWORD>(converted.size());
        const bool played = PlayBytes();
        m_data = original;
        m_size = originalSize;
        return played;
    }
    return PlayBytes();
}

// False means that the header was refused or that the data ran out before the declared number of
// records, and a message has been shown. A record with an unusable size ends playing with true, so
// the objects built up to there count as a result.
bool CPDEmfPlayer::PlayBytes() {
    if (m_size < kHead) {
        ShowMessage(kPDMsgEmfEmpty);
        return false;
    }
    const PDEmfRecord first(m_data, m_size);
    if (first.GetType() != EMR_HEADER) {
        ShowMessage(kPDMsgEmfBadHeader);
        return false;
    }
    const DWORD headerSize = first.Get<DWORD>(4);
    if (headerSize < kHeaderMinSize || headerSize > m_size) {
        ShowMessage(kPDMsgEmfBadHeader);
        return false;
    }
    if (!ReadHeader(PDEmfRecord(m_data, headerSize))) {
        return false;
    }
    uint64_t position = headerSize;
    // The header is record 1, so the walk starts at 2. The test for 0 ends the loop if i wraps
    // round, which a declared count of 0xFFFFFFFF would allow.
    for (DWORD i = 2; i <= m_recordCount && i != 0; ++i) {
        // position never passes m_size, since a record that would run beyond it has already ended
        // the loop, so this subtraction cannot wrap.
        if (m_size - position < kHead) {
            ShowMessage(kPDMsgEmfBadRecord);
            return false;
        }
        const PDEmfRecord head(m_data + position, kHead);
        const DWORD type = head.Get<DWORD>(0);
        const DWORD size = head.Get<DWORD>(4);
        // A size of all ones is a damaged record: it is not played, and nothing after it can be
        // found.
        if (size == 0xFFFFFFFFu) {
            ShowMessage(kPDMsgEmfBadRecord);
            return true;
        }
        // A record that runs past the data, or cannot hold its own head, ends playing.
        if (size < kHead || position + size > m_size) {
            return true;
        }
        // Lowering the count to the current record makes this the last turn of the loop, whatever
        // count the header declared and whatever bytes follow.
        if (type == EMR_EOF) {
            m_recordCount = i;
        }
        DispatchRecord(PDEmfRecord(m_data + position, size));
        position += size;
    }
    return true;
}

// Reads fixed offsets without further tests, which relies on PlayBytes having refused headers
// shorter than 88 bytes. The scales come first, because the bounds and the fit below are worked
// out from them.
bool CPDEmfPlayer::ReadHeader(const PDEmfRecord& h) {
    m_recordCount = h.Get<DWORD>(52);
    m_objects.SetHandleLimit(h.Get<WORD>(56));
    m_device = {h.Get<LONG>(72), h.Get<LONG>(76)};
    m_deviceMm = {h.Get<LONG>(80), h.Get<LONG>(84)};
    m_state->SetDevice(m_device.cx, m_device.cy, m_deviceMm.cx, m_deviceMm.cy);
    // Twips per device pixel, by way of millimetres: 320 mm across 1280 pixels is 0.25 mm a pixel,
    // and 0.25 * 1440 / 25.4 is about 14.17. A device size of 0 would divide by zero, so the scale
    // then keeps the value it had.
    if (m_device.cx != 0) {
        m_twipsPerPixelX = static_cast<float>(m_deviceMm.cx * 1440.0 / m_device.cx * (1.0 / 25.4));
    }
    if (m_device.cy != 0) {
        m_twipsPerPixelY = static_cast<float>(m_deviceMm.cy * 1440.0 / m_device.cy * (1.0 / 25.4));
    }
    const RECT bounds = h.Get<RECT>(8);
    m_bounds = {TruncClamp(bounds.left * static_cast<double>(m_twipsPerPixelX)),
                TruncClamp(bounds.top * static_cast<double>(m_twipsPerPixelY)),
                TruncClamp(bounds.right * static_cast<double>(m_twipsPerPixelX)),
                TruncClamp(bounds.bottom * static_cast<double>(m_twipsPerPixelY))};
    const RECT frame = h.Get<RECT>(24);
    // The frame is in hundredths of a millimetre, 2540 to the inch, so 2540 becomes 1440 twips.
    // Taking v as 64 bits keeps the product from wrapping for large edges.
    auto toTwips = [](int64_t v) { return static_cast<LONG>(v * 1440 / 2540); };
    m_frame = {toTwips(frame.left), toTwips(frame.top), toTwips(frame.right), toTwips(frame.bottom)};
    const int64_t frameWidth = static_cast<int64_t>(frame.right) - frame.left;
    const int64_t frameHeight = static_cast<int64_t>(frame.bottom) - frame.top;
    // The fit factor is the target size over the frame size, both in twips: a frame 10160 units
    // wide is 5760 twips, and a target of 2880 gives 0.5. A frame so thin that its edges fall on
    // the same twip leaves both factors as they were, which also keeps zero out of the divisions.
    if (m_frame.right != m_frame.left && m_frame.bottom != m_frame.top && frameWidth != 0 && frameHeight != 0) {
        m_fitX = static_cast<float>((static_cast<double>(m_targetRect.right) - m_targetRect.left) /
                                    (frameWidth * 0.56692916));
        m_fitY = static_cast<float>((static_cast<double>(m_targetRect.bottom) - m_targetRect.top) /
                                    (frameHeight * 0.56692916));
    }
    CPDPage* page = m_doc ? m_doc->GetWorkingPage() : nullptr;
    if (m_pageSizing && page) {
        // The width and height arrive as 64-bit differences, because the edges of a damaged frame
        // can lie further apart than a LONG can hold. The page size is clamped to what an int
        // holds.
        auto pageUnits = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v * 1440 / 2540, INT32_MIN, INT32_MAX)); };
        page->SetSize(pageUnits(frameWidth), pageUnits(frameHeight));
        if (frame.left != 0 || frame.top != 0) {
            // Puts two values into one LONG, the first in the low 16 bits: 300 and 200 give
            // 0x00C8012C. The cast to WORD keeps the sign bits of a negative low value out of the
            // high half.
            auto pack = [](LONG lo, LONG hi) {
                return static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(lo)) |
                                         (static_cast<DWORD>(static_cast<WORD>(hi)) << 16));
            };
            page->SetHeaderExtent(pack(m_bounds.left, m_bounds.top), pack(m_bounds.right, m_bounds.bottom));
        }
    }
    return true;
}

// Conversions.

POINT CPDEmfPlayer::ApplyWorldTransform(POINT p) const {
    if (!m_state->IsTransformActive()) {
        return p;
    }
    const XFORM x = m_state->GetTransform();
    return {RoundAddHalf(p.x * static_cast<double>(x.eM11) + p.y * static_cast<double>(x.eM21) + x.eDx),
            RoundAddHalf(p.x * static_cast<double>(x.eM12) + p.y * static_cast<double>(x.eM22) + x.eDy)};
}

// Leaves out eDx and eDy, because a shift of the origin does not change a width, a corner size or
// a stroke.
POINT CPDEmfPlayer::ApplyWorldTransformVector(POINT p) const {
    if (!m_state->IsTransformActive()) {
        return p;
    }
    const XFORM x = m_state->GetTransform();
    return {RoundAddHalf(p.x * static_cast<double>(x.eM11) + p.y * static_cast<double>(x.eM21)),
            RoundAddHalf(p.x * static_cast<double>(x.eM12) + p.y * static_cast<double>(x.eM22))};
}

// Takes a logical point through the world transform, then window to viewport, then pixels to
// twips, and last the fit. With window origin 100, scale 2, viewport origin 10 and 15 twips a
// pixel, x = 150 becomes (50 * 2 + 10) * 15 = 1650. The order matters, since each origin is in the
// units of its own step.
POINT CPDEmfPlayer::MapPoint(POINT p) const {
    const POINT t = ApplyWorldTransform(p);
    const CPDMetaDCState& s = *m_state;
    POINT out{
        RoundAddHalf(((static_cast<double>(t.x) - s.windowOrigin.x) * s.GetScaleX() + s.viewportOrigin.x) *
                     m_twipsPerPixelX),
        RoundAddHalf(((static_cast<double>(t.y) - s.windowOrigin.y) * s.GetScaleY() + s.viewportOrigin.y) *
                     m_twipsPerPixelY)};
    // The frame's corner is taken off before scaling and the target's corner added after it. With
    // a frame starting at 0, a factor of 0.5 and a target starting at 200, 1650 becomes 825 + 200
    // = 1025.
    if (m_fit) {
        out.x = TruncClamp((static_cast<double>(out.x) - m_frame.left) * m_fitX + m_targetRect.left);
        out.y = TruncClamp((static_cast<double>(out.y) - m_frame.top) * m_fitY + m_targetRect.top);
    }
    return out;
}

void CPDEmfPlayer::MapPoints(POINT* points, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
        points[i] = MapPoint(points[i]);
    }
}

// Like MapPoint but for distances: no window, viewport, frame or target origin enters. With scale
// 2 and 15 twips a pixel, a distance of 50 becomes 1500, and a fit factor of 0.5 makes it 750.
POINT CPDEmfPlayer::MapVector(POINT v) const {
    const POINT t = ApplyWorldTransformVector(v);
    POINT out{RoundAddHalf(t.x * static_cast<double>(m_state->GetScaleX()) * m_twipsPerPixelX),
              RoundAddHalf(t.y * static_cast<double>(m_state->GetScaleY()) * m_twipsPerPixelY)};
    if (m_fit) {
        out.x = TruncClamp(out.x * static_cast<double>(m_fitX));
        out.y = TruncClamp(out.y * static_cast<double>(m_fitY));
    }
    return out;
}

// Maps a pen measure through the horizontal scale. A positive width that comes out below one
// device pixel is raised to one, so 0.3 becomes 1 and a thin line does not round away to nothing.
// A width of 0 stays 0. The raise comes before the change to twips, where the value would no
// longer be in pixels.
int CPDEmfPlayer::MapWidth(int w) const {
    double d = ApplyWorldTransformVector(POINT{w, 0}).x * static_cast<double>(m_state->GetScaleX());
    if (d > 0 && d < 1) {
        d = 1;
    }
    int out = RoundAddHalf(d * m_twipsPerPixelX);
    if (m_fit) {
        out = TruncClamp(out * static_cast<double>(m_fitX));
    }
    return out;
}

// For lengths that are already in device pixels, so neither the world transform nor the window
// scale is applied.
int CPDEmfPlayer::ScaleLength(int v) const { return RoundAddHalf(v * static_cast<double>(m_twipsPerPixelX)); }

POINT CPDEmfPlayer::ScalePoint(POINT p) const {
    return {RoundAddHalf(p.x * static_cast<double>(m_twipsPerPixelX)),
            RoundAddHalf(p.y * static_cast<double>(m_twipsPerPixelY))};
}

// Lookups and attributes.

int CPDEmfPlayer::GetObjectKind(DWORD handle) const {
    // A stock handle is classified by its number alone, since the object table has no entry to
    // look at. A table handle takes the kind of its entry, and a kind outside the accepted range
    // counts as no object.
    if (handle & kPDStockHandleBit) {
        const DWORD n = handle & ~kPDStockHandleBit;
        if (IsStockBrush(n)) {
            return kPDBrushKindLog;
        }
        if (IsStockPen(n)) {
            return kPDPenKindLog;
        }
        if (IsStockFont(n)) {
            return kPDMetaKindFont;
        }
        return n == DEFAULT_PALETTE ? kPDMetaKindPalette : kPDMetaKindNone;
    }
    const CPDMetaObjectEntry* e = m_objects.Find(handle);
    const int kind = e ? e->kind : kPDMetaKindNone;
    return kind >= kPDPenKindLog && kind <= kPDMetaKindPalette ? kind : kPDMetaKindNone;
}

void CPDEmfPlayer::CollectColours(Attributes* a) const {
    a->a.background = m_state->backgroundColor;
    a->a.text = m_state->textColor;
    a->a.rop = static_cast<DWORD>(m_state->rop2);
    a->a.backgroundMode = static_cast<DWORD>(m_state->backgroundMode);
    a->a.fillMode = static_cast<DWORD>(m_state->fillMode);
}

// A private copy of the selected pen with its widths in twips; false when the handle names
// no pen (the record is dropped).
bool CPDEmfPlayer::CollectPen(Attributes* a) const {
    const DWORD handle = m_state->pen;
    int kind = kPDMetaKindNone;
    if (handle & kPDStockHandleBit) {
        const DWORD n = handle & ~kPDStockHandleBit;
        if (!IsStockPen(n)) {
            return false;
        }
        const LOGPEN pen = MakeStockPenRecord(n);
        a->pen.assign(reinterpret_cast<const BYTE*>(&pen), reinterpret_cast<const BYTE*>(&pen) + sizeof(pen));
        kind = kPDPenKindLog;
    } else {
        const CPDMetaObjectEntry* e = m_objects.Find(handle);
        if (!e || (e->kind != kPDPenKindLog && e->kind != kPDPenKindExt)) {
            return false;
        }
        // The record is copied because the widths are scaled below. Scaling the stored object in
        // place would scale it again at the next figure, and it may by then be drawn under another
        // mapping.
        a->pen = e->record;
        kind = e->kind;
    }
    if (kind == kPDPenKindLog) {
        LOGPEN pen;
        std::memcpy(&pen, a->pen.data(), sizeof(pen));
        pen.lopnWidth.x = MapWidth(pen.lopnWidth.x);
        std::memcpy(a->pen.data(), &pen, sizeof(pen));
    } else {
        auto* pen = reinterpret_cast<EXTLOGPEN*>(a->pen.data());
        // A geometric pen is measured in logical units and follows the whole mapping. A cosmetic
        // pen is measured in device units and only needs the change from pixels to twips.
        const bool geometric = (pen->elpPenStyle & kPenTypeMask) == kPenGeometric;
        auto map = [&](DWORD v) {
            return static_cast<DWORD>(geometric ? MapWidth(static_cast<int>(v)) : ScaleLength(static_cast<int>(v)));
        };
        pen->elpWidth = map(pen->elpWidth);
        // The dash entries are lengths too, and are scaled for a cosmetic pen and for a geometric
        // pen with a user style. The loop may go up to elpNumEntries because OnExtCreatePen gave
        // the record room for that many.
        if (!geometric || (pen->elpPenStyle & kPenStyleMask) == kPenUserStyle) {
            for (DWORD i = 0; i < pen->elpNumEntries; ++i) {
                pen->elpStyleEntry[i] = map(pen->elpStyleEntry[i]);
            }
        }
    }
    a->a.penKind = kind;
    // The builder's attributes point into the vector held in the same Attributes, so that vector
    // must not be resized, nor the object destroyed, before the builder has run.
    a->a.pen = a->pen.data();
    return true;
}

// The brush of handle; a handle that names no brush leaves the figure unfilled.
bool CPDEmfPlayer::CollectBrush(DWORD handle, Attributes* a, bool polygon16) const {
    // For 16-bit polygon records only: when the brush and pen handles are equal, the brush comes
    // from the copy that OnSelectObject took, not from the object table.
    if (polygon16 && handle == m_state->pen && m_selectedBrushKind == kPDBrushKindLog) {
        a->brush.assign(reinterpret_cast<const BYTE*>(&m_selectedBrush),
                        reinterpret_cast<const BYTE*>(&m_selectedBrush) + sizeof(LOGBRUSH));
        a->a.brushKind = kPDBrushKindLog;
    } else if (handle & kPDStockHandleBit) {
        const DWORD n = handle & ~kPDStockHandleBit;
        if (!IsStockBrush(n)) {
            return false;
        }
        const LOGBRUSH b = MakeStockBrushRecord(n);
        a->brush.assign(reinterpret_cast<const BYTE*>(&b), reinterpret_cast<const BYTE*>(&b) + sizeof(b));
        a->a.brushKind = kPDBrushKindLog;
    } else {
        const CPDMetaObjectEntry* e = m_objects.Find(handle);
        // Accepts the plain brush and the two DIB brush kinds, and relies on kPDBrushKindDib lying
        // between the two bounds. On false the brush fields of the attributes are left as they
        // were, so a caller that ignores the result goes on without this brush.
        if (!e || e->kind < kPDBrushKindLog || e->kind > kPDBrushKindDibPacked) {
            return false;
        }
        a->brush = e->record;
        a->a.brushKind = e->kind;
    }
    a->a.brush = a->brush.data();
    a->a.brushBytes = static_cast<DWORD>(a->brush.size());
    return true;
}

// Dispatch.

namespace {

// A state field set from the record's first field, when the record holds it.
template <typename T>
void StoreField(const PDEmfRecord& r, T* field) {
    if (r.Has(8, sizeof(T))) {
        *field = r.Get<T>(8);
    }
}

}  // namespace

// Records that only set a field are stored here, and one too short to hold its field changes
// nothing. The longer ones go to handlers that do their own length tests, so no length is tested
// in common. Types without a case, the end record among them, do nothing.
void CPDEmfPlayer::DispatchRecord(const PDEmfRecord& r) {
    CPDMetaDCState& s = *m_state;
    const DWORD type = r.GetType();
    switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
        OnPoly(r, type);
        break;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
        OnPolyPoly(r, type);
        break;
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16:
        OnPolyDraw(r, type == EMR_POLYDRAW16);
        break;
    case EMR_SETWINDOWEXTEX:
        if (r.Has(8, 8)) {
            s.SetWindowExt(static_cast<float>(r.Get<LONG>(8)), static_cast<float>(r.Get<LONG>(12)));
        }
        break;
    case EMR_SETVIEWPORTEXTEX:
        if (r.Has(8, 8)) {
            s.SetViewportExt(static_cast<float>(r.Get<LONG>(8)), static_cast<float>(r.Get<LONG>(12)));
        }
        break;
    case EMR_SETWINDOWORGEX:
        StoreField(r, &s.windowOrigin);
        break;
    case EMR_SETVIEWPORTORGEX:
        StoreField(r, &s.viewportOrigin);
        break;
    case EMR_SETBRUSHORGEX:
        StoreField(r, &s.brushOrigin);
        break;
    case EMR_SETMAPPERFLAGS:
        StoreField(r, &s.mapperFlags);
        break;
    case EMR_SETMAPMODE:
        if (r.Has(8, 4)) {
            s.SetMapMode(r.Get<int>(8));
        }
        break;
    case EMR_SETBKMODE:
        // Only the two known modes are stored; another value leaves the former mode in force.
        if (r.Has(8, 4) && (r.Get<int>(8) == TRANSPARENT || r.Get<int>(8) == OPAQUE)) {
            s.backgroundMode = r.Get<int>(8);
        }
        break;
    case EMR_SETPOLYFILLMODE:
        if (!r.Has(8, 4)) {
            break;
        }
        if (m_inPath) {
            SetPolyFillMode(m_pathRecorder, r.Get<int>(8));
        } else if (r.Get<int>(8) == ALTERNATE || r.Get<int>(8) == WINDING) {
            s.fillMode = r.Get<int>(8);
        }
        break;
    case EMR_SETROP2:
        StoreField(r, &s.rop2);
        break;
    case EMR_SETSTRETCHBLTMODE:
        StoreField(r, &s.stretchMode);
        break;
    case EMR_SETTEXTALIGN:
        StoreField(r, &s.textAlign);
        break;
    case 23:  // EMR_SETCOLORADJUSTMENT
        if (r.Has(8, sizeof(s.colorAdjustment))) {
            std::memcpy(s.colorAdjustment, r.At(8), sizeof(s.colorAdjustment));
        }
        break;
    case EMR_SETTEXTCOLOR:
        StoreField(r, &s.textColor);
        break;
    case EMR_SETBKCOLOR:
        StoreField(r, &s.backgroundColor);
        break;
    case EMR_OFFSETCLIPRGN:
        OnOffsetClip(r);
        break;
    case EMR_MOVETOEX:
        if (r.Has(8, 8)) {
            // The position is kept in the state as well as in the recorder, because the recorder
            // is deleted at the end of the bracket and later figures start from the state's copy.
            s.current = r.Get<POINT>(8);
            if (m_inPath) {
                MoveToEx(m_pathRecorder, s.current.x, s.current.y, nullptr);
            }
        }
        break;
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT:
        OnClipRect(r, type);
        break;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX:
        if (r.Has(8, 16)) {
            const int xNum = r.Get<int>(8), xDenom = r.Get<int>(12), yNum = r.Get<int>(16), yDenom = r.Get<int>(20);
            if (type == EMR_SCALEVIEWPORTEXTEX) {
                s.ScaleViewportExt(xNum, xDenom, yNum, yDenom);
            } else {
                s.ScaleWindowExt(xNum, xDenom, yNum, yDenom);
            }
        }
        break;
    case EMR_SAVEDC:
        OnSaveDC();
        break;
    case EMR_RESTOREDC:
        OnRestoreDC(r);
        break;
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM:
        OnWorldTransform(r, type == EMR_MODIFYWORLDTRANSFORM);
        break;
    case EMR_SELECTOBJECT:
        OnSelectObject(r);
        break;
    case EMR_CREATEPEN:
        OnCreatePen(r);
        break;
    case EMR_CREATEBRUSHINDIRECT:
        OnCreateBrushIndirect(r);
        break;
    case EMR_DELETEOBJECT:
        OnDeleteObject(r);
        break;
    case EMR_ANGLEARC:
        OnAngleArc(r);
        break;
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_ROUNDRECT:
        OnBox(r, type);
        break;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
        OnArcRecord(r, type);
        break;
    case EMR_SELECTPALETTE:
        OnSelectPalette(r);
        break;
    case EMR_CREATEPALETTE:
        OnCreatePalette(r);
        break;
    case EMR_LINETO:
        OnLineTo(r);
        break;
    case EMR_ARCTO:
        OnArcTo(r);
        break;
    case EMR_SETARCDIRECTION:
        StoreField(r, &s.arcDirection);
        break;
    case EMR_SETMITERLIMIT:
        StoreField(r, &s.miterLimit);
        break;
    case EMR_BEGINPATH:
        BeginPathBracket();
        break;
    case EMR_ENDPATH:
        EndPathBracket();
        break;
    case EMR_CLOSEFIGURE:
        if (m_inPath) {
            CloseFigure(m_pathRecorder);
        }
        break;
    case EMR_FILLPATH:
    case EMR_STROKEANDFILLPATH:
    case EMR_STROKEPATH:
        OnPathFill(type);
        break;
    case EMR_SELECTCLIPPATH:
        OnSelectClipPath(r);
        break;
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_PAINTRGN:
        OnRegion(r, type);
        break;
    case EMR_EXTSELECTCLIPRGN:
        OnExtSelectClipRgn(r);
        break;
    case EMR_CREATEMONOBRUSH:
        OnCreateDibBrush(r, true);
        break;
    case EMR_CREATEDIBPATTERNBRUSHPT:
        OnCreateDibBrush(r, false);
        break;
    case EMR_EXTCREATEPEN:
        OnExtCreatePen(r);
        break;
    case EMR_EXTCREATEFONTINDIRECTW:
        OnExtCreateFontIndirectW(r);
        break;
    case EMR_EXTTEXTOUTW:
        OnExtTextOutW(r);
        break;
    case EMR_EXTTEXTOUTA:
        OnExtTextOutA(r);
        break;
    case EMR_POLYTEXTOUTA:
    case EMR_POLYTEXTOUTW:
        OnPolyTextOut(r, r.GetType() == EMR_POLYTEXTOUTW);
        break;
    case EMR_SMALLTEXTOUT:
        OnSmallTextOut(r);
        break;
    case EMR_BITBLT:
        OnBitBlt(r);
        break;
    case EMR_STRETCHBLT:
        OnStretchBlt(r);
        break;
    case EMR_ALPHABLEND:
        OnAlphaBlend(r);
        break;
    case EMR_SETDIBITSTODEVICE:
        OnSetDIBitsToDevice(r);
        break;
    case EMR_STRETCHDIBITS:
        OnStretchDIBits(r);
        break;
    default:
        break;  // skipped records; masked and parallelogram blits build nothing
    }
}

// State and object records.

void CPDEmfPlayer::OnSaveDC() {
    // The state and the clip are saved side by side: the state in m_saved, the clip as an object
    // on the page. The matching restore object has to follow in OnRestoreDC, or the clip set in
    // between would stay in force for later objects.
    m_saved.Save(*m_state);
    AddSaveRestoreClipObject(kPDClipSave, m_doc, m_target);
}

void CPDEmfPlayer::OnRestoreDC(const PDEmfRecord& r) {
    // The clip restore is added only after the state was really restored, so a restore that fails
    // leaves no unmatched object on the page.
    if (r.Has(8, 4) && m_saved.Restore(r.Get<int>(8), m_state.get())) {
        AddSaveRestoreClipObject(kPDClipRestore, m_doc, m_target);
    }
}

void CPDEmfPlayer::OnWorldTransform(const PDEmfRecord& r, bool modify) {
    // The modify record has a 32-bit mode after the matrix, so it needs 4 bytes more than the set
    // record.
    if (!r.Has(8, sizeof(XFORM)) || (modify && !r.Has(8 + sizeof(XFORM), 4))) {
        return;
    }
    const XFORM x = r.Get<XFORM>(8);
    const DWORD mode = modify ? r.Get<DWORD>(8 + sizeof(XFORM)) : 0;
    if (m_inPath) {
        // A DC accepts a world transform only in the advanced graphics mode, and a new DC starts
        // in the compatible one; without this call the transform would be refused.
        SetGraphicsMode(m_pathRecorder, GM_ADVANCED);
        if (modify) {
            ModifyWorldTransform(m_pathRecorder, &x, mode);
        } else {
            SetWorldTransform(m_pathRecorder, &x);
        }
    } else if (modify) {
        m_state->ModifyWorldTransform(x, mode);
    } else {
        m_state->SetWorldTransform(x);
    }
}

void CPDEmfPlayer::OnSelectObject(const PDEmfRecord& r) {
    if (!r.Has(8, 4)) {
        return;
    }
    // A number that is neither a stock handle nor a table index becomes kNoObject here. This keeps
    // a record from selecting a retired object by the handle it was given after deletion.
    const DWORD h = RecordHandle(r.Get<DWORD>(8));
    CPDMetaDCState& s = *m_state;
    // A stock number tells by itself which slot it belongs to. A table handle has to be looked up
    // first, because pens, brushes, fonts and palettes share one index range.
    if (h & kPDStockHandleBit) {
        const DWORD n = h & ~kPDStockHandleBit;
        if (IsStockBrush(n)) {
            s.brush = h;
        } else if (IsStockPen(n)) {
            s.pen = h;
        } else if (IsStockFont(n)) {
            s.font = h;
        } else if (n == DEFAULT_PALETTE) {
            s.palette = h;
        }
        return;
    }
    const int kind = GetObjectKind(h);
    switch (kind) {
    case kPDPenKindLog:
    case kPDPenKindExt:
        s.pen = h;
        break;
    case kPDBrushKindLog: {
        s.brush = h;
        const std::vector<BYTE>* record = m_objects.GetBrushRecord(static_cast<int>(h));
        if (record && record->size() >= sizeof(LOGBRUSH)) {
            // Keeps the plain brush's own bytes for the 16-bit polygon case in CollectBrush.
            // Selecting a stock brush or a DIB brush later does not touch this copy.
            std::memcpy(&m_selectedBrush, record->data(), sizeof(LOGBRUSH));
            m_selectedBrushKind = kPDBrushKindLog;
        }
        break;
    }
    case kPDBrushKindDib:
    case kPDBrushKindDibPacked:
        s.brush = h;
        break;
    case kPDMetaKindFont:
    case kPDMetaKindFontOther:
        s.font = h;
        break;
    case kPDMetaKindPalette:
        s.palette = h;
        break;
    default:
        break;
    }
}

void CPDEmfPlayer::OnSelectPalette(const PDEmfRecord& r) {
    if (!r.Has(8, 4)) {
        return;
    }
    const DWORD h = RecordHandle(r.Get<DWORD>(8));
    // The handle is taken only when it names a palette, so the lookups that read the selected
    // palette's record are not handed a pen or a font. Any other handle leaves the former palette
    // selected.
    if (h == (kPDStockHandleBit | DEFAULT_PALETTE) ||
        (!(h & kPDStockHandleBit) && GetObjectKind(h) == kPDMetaKindPalette)) {
        m_state->palette = h;
    }
}

void CPDEmfPlayer::OnDeleteObject(const PDEmfRecord& r) {
    if (!r.Has(8, 4)) {
        return;
    }
    // Stock objects are never deleted; an index that holds nothing names nothing.
    const DWORD handle = RecordHandle(r.Get<DWORD>(8));
    if ((handle & kPDStockHandleBit) || !m_objects.Find(handle)) {
        return;
    }
    // Windows keeps an object that a state still selects, now or once restored: the records
    // after the deletion draw with it, even when a new object takes its index.
    if (m_state->Selects(handle) || m_saved.Selects(handle)) {
        // Moves the object to a new handle and points the current state and the saved ones at it,
        // which leaves the old index free for the next create record. Both must be changed, or a
        // later restore would bring back the old index and draw with whatever is there by then.
        // When no new handle is given, the states stay as they are.
        if (const DWORD retired = m_objects.Retire(static_cast<int>(handle))) {
            m_state->Reselect(handle, retired);
            m_saved.Retire(handle, retired);
        }
    }
    // Any other object stays at its index until another is created there.
}

namespace {

// The entry takes its own copy of the bytes, so the callers can pass the address of a local
// structure or a spot inside the record. Null is returned when the entry itself cannot be
// allocated.
std::unique_ptr<CPDMetaObjectEntry> NewEntry(int kind, const void* bytes, size_t size) {
    auto e = std::unique_ptr<CPDMetaObjectEntry>(new (std::nothrow) CPDMetaObjectEntry());
    if (!e) {
        return nullptr;
    }
    e->kind = kind;
    const auto* p = static_cast<const BYTE*>(bytes);
    e->record.assign(p, p + size);
    return e;
}

// The comparison is made unsigned and before the cast, so a value like 0xFFFFFFF0 gives -1 here
// and not another negative index. The callers test that the record holds this field.
int IndexOf(const PDEmfRecord& r) {
    const DWORD index = r.Get<DWORD>(8);
    return index > static_cast<DWORD>(kPDMaxMetaObjectIndex) ? -1 : static_cast<int>(index);
}

}  // namespace

void CPDEmfPlayer::OnCreatePen(const PDEmfRecord& r) {
    if (!r.Has(8, 4 + 16)) {
        return;
    }
    LOGPEN pen;
    pen.lopnStyle = r.Get<UINT>(12);
    pen.lopnWidth = r.Get<POINT>(16);
    pen.lopnColor = r.Get<COLORREF>(24);
    // The whole style word is compared, so a known style with any higher flag set becomes solid
    // too: 0x102 is above 6 although its low part is 2.
    if (pen.lopnStyle > static_cast<UINT>(kMaxPenStyle)) {
        pen.lopnStyle = PS_SOLID;
    }
    m_objects.Create(IndexOf(r), NewEntry(kPDPenKindLog, &pen, sizeof(pen)));
}

void CPDEmfPlayer::OnExtCreatePen(const PDEmfRecord& r) {
    constexpr DWORD kPen = 28;  // the EXTLOGPEN in the record: six 32-bit fields, then entries
    if (!r.Has(kPen, 24)) {
        return;
    }
    const DWORD n = r.Get<DWORD>(kPen + 20);
    // The entry count is checked against the record before anything is allocated, which bounds
    // both the buffer below and the copy into it.
    if (!r.HasArray(kPen + 24, n, 4)) {
        return;
    }
    // The fields are copied one by one because the record's layout is fixed at 32 bits a field,
    // while elpHatch is as wide as a pointer in memory. In a 64-bit build the entries therefore
    // start further in than the 24 bytes used by the record, and one block copy would misplace
    // them.
    std::vector<BYTE> bytes(ExtPenBytes(n), 0);
    auto* pen = reinterpret_cast<EXTLOGPEN*>(bytes.data());
    pen->elpPenStyle = r.Get<DWORD>(kPen);
    pen->elpWidth = r.Get<DWORD>(kPen + 4);
    pen->elpBrushStyle = r.Get<UINT>(kPen + 8);
    pen->elpColor = r.Get<COLORREF>(kPen + 12);
    pen->elpHatch = r.Get<DWORD>(kPen + 16);
    pen->elpNumEntries = n;
    if (n > 0) {
        std::memcpy(pen->elpStyleEntry, r.At(kPen + 24), n * sizeof(DWORD));
    }
    m_objects.Create(IndexOf(r), NewEntry(kPDPenKindExt, bytes.data(), bytes.size()));
}

void CPDEmfPlayer::OnCreateBrushIndirect(const PDEmfRecord& r) {
    if (!r.Has(8, 4 + 12)) {
        return;
    }
    LOGBRUSH brush{r.Get<UINT>(12), r.Get<COLORREF>(16), r.Get<DWORD>(20)};
    // Keeps the three colour bytes of a solid brush and clears the flag byte above them, so
    // 0x02336699 becomes 0x00336699. Other styles keep the field whole.
    if (brush.lbStyle == BS_SOLID) {
        brush.lbColor &= 0x00FFFFFF;
    }
    m_objects.Create(IndexOf(r), NewEntry(kPDBrushKindLog, &brush, sizeof(brush)));
}

void CPDEmfPlayer::OnCreatePalette(const PDEmfRecord& r) {
    if (!r.Has(12, 4)) {
        return;
    }
    const WORD n = r.Get<WORD>(14);
    if (!r.HasArray(16, n, 4)) {
        return;
    }
    // The palette is stored as it stands in the record: 2 bytes of version, 2 of count, then 4
    // bytes an entry. Sixteen entries make 4 + 64 = 68 bytes. Later readers find entry i at 4 + i
    // * 4.
    m_objects.Create(IndexOf(r), NewEntry(kPDMetaKindPalette, r.At(12), 4 + n * 4u));
}

// Makes one packed DIB, header, colour table and bits in a row, and stores it as a brush. The
// colours are settled now, from the palette or the text and background colours in force at
// creation, so later changes to these do not alter the brush.
void CPDEmfPlayer::OnCreateDibBrush(const PDEmfRecord& r, bool mono) {
    if (!r.Has(8, 24)) {
        return;
    }
    const DWORD usage = r.Get<DWORD>(12);
    const DWORD offBmi = r.Get<DWORD>(16), cbBmi = r.Get<DWORD>(20);
    const DWORD offBits = r.Get<DWORD>(24), cbBits = r.Get<DWORD>(28);
    if (cbBmi < kBitmapHeader || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) {
        return;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, r.At(offBmi), sizeof(header));
    if (header.biSize < kBitmapHeader || header.biSize > cbBmi) {
        return;
    }
    const BYTE* table = r.At(offBmi) + header.biSize;
    const DWORD tableBytes = cbBmi - header.biSize;
    std::vector<BYTE> dib;
    int kind = kPDBrushKindDibPacked;
    // One short side is enough, so both 8 by 8 and 8 by 32 patterns take this branch. The height
    // may be negative for a top-down DIB, and widening it to 64 bits first lets even the lowest
    // LONG have a positive size.
    if (mono && (header.biWidth < kSmallPattern || std::llabs(static_cast<int64_t>(header.biHeight)) < kSmallPattern)) {
        kind = kPDBrushKindDib;
        dib.assign(r.At(offBmi), r.At(offBmi) + cbBmi);
        if (usage == kDibPalMono) {
            constexpr DWORD kTwoEntries = 8;
            // A table shorter than two entries is filled up right after the header, so that the
            // two colours below do not overwrite the bits or run past the end. A table of 4 bytes
            // gets 4 more.
            if (tableBytes < kTwoEntries) {
                dib.insert(dib.begin() + header.biSize, kTwoEntries - tableBytes, 0);
            }
            // DIB colour entries are stored blue, green, red, then a zero byte, the reverse of a
            // COLORREF's byte order.
            auto put = [&](size_t at, COLORREF c) {
                BYTE* e = dib.data() + header.biSize + at;
                e[0] = GetBValue(c);
                e[1] = GetGValue(c);
                e[2] = GetRValue(c);
                e[3] = 0;
            };
            // A 0 bit in the pattern takes the text colour and a 1 bit the background colour,
            // which is how GDI draws monochrome patterns.
            put(0, m_state->textColor);
            put(4, m_state->backgroundColor);
        }
    } else if (usage == DIB_PAL_COLORS) {
        // No declared count means the full table for the depth, so 4 bits give 16 colours. Above 8
        // bits there is no implied table, and the count stays 0.
        DWORD colours = header.biClrUsed;
        if (colours == 0) {
            colours = header.biBitCount <= 8 ? (1u << header.biBitCount) : 0;
        }
        // Each index takes 2 bytes, so 16 colours need 32 bytes of table. A count of 0 leaves
        // nothing to look up, and the limit of 256 keeps the sizes below small.
        if (colours == 0 || colours > 256 || colours * 2 > tableBytes) {
            return;
        }
        const CPDMetaObjectEntry* palette =
            (m_state->palette & kPDStockHandleBit) ? nullptr : m_objects.Find(m_state->palette);
        if (!palette || palette->kind != kPDMetaKindPalette || palette->record.size() < 4) {
            return;  // without a palette record the brush is not made
        }
        WORD entries = 0;
        std::memcpy(&entries, palette->record.data() + 2, 2);
        // The new block always has the 40-byte header, so a longer header's size must be replaced,
        // or a reader would look for the colour table too far in.
        header.biSize = kBitmapHeader;
        // The added bytes are zero, and this is what makes a skipped index black.
        dib.resize(kBitmapHeader + colours * 4);
        std::memcpy(dib.data(), &header, kBitmapHeader);
        for (DWORD i = 0; i < colours; ++i) {
            WORD index = 0;
            std::memcpy(&index, table + i * 2, 2);
            BYTE* out = dib.data() + kBitmapHeader + i * 4;
            // Indexes past the palette draw black.
            if (index < entries && 4u + index * 4u + 3 < palette->record.size()) {
                // Index 3 is found at 4 + 3 * 4 = 16. Palette entries run red, green, blue and DIB
                // entries blue, green, red, so the outer two bytes change places. The flag byte is
                // not copied, and the fourth output byte stays 0.
                const BYTE* pe = palette->record.data() + 4 + index * 4;
                out[0] = pe[2];
                out[1] = pe[1];
                out[2] = pe[0];
            }
        }
    } else {
        dib.assign(r.At(offBmi), r.At(offBmi) + cbBmi);
    }
    dib.insert(dib.end(), r.At(offBits), r.At(offBits) + cbBits);
    m_objects.Create(IndexOf(r), NewEntry(kind, dib.data(), dib.size()));
}

// Path bracket.

void CPDEmfPlayer::ClosePathRecorder() {
    if (m_pathRecorder) {
        DeleteDC(m_pathRecorder);
        m_pathRecorder = nullptr;
    }
    m_inPath = false;
}

// A bracket still open is thrown away first. The DC only records: figures are sent to it in
// logical coordinates, and the mapping to twips waits until the path is used. If no DC can be
// made, m_inPath stays false, and the figures that follow are built as ordinary objects.
void CPDEmfPlayer::BeginPathBracket() {
    ClosePathRecorder();
    m_pathRecorder = CreateCompatibleDC(nullptr);
    if (!m_pathRecorder) {
        return;
    }
    BeginPath(m_pathRecorder);
    // A new DC stands at 0, 0. Moving it to the player's position lets a path that opens with a
    // line or a curve start in the right place.
    MoveToEx(m_pathRecorder, m_state->current.x, m_state->current.y, nullptr);
    m_inPath = true;
}

void CPDEmfPlayer::EndPathBracket() {
    if (!m_inPath) {
        return;
    }
    EndPath(m_pathRecorder);
    m_pathPoints.clear();
    m_pathTypes.clear();
    // The path can be read only after EndPath has closed it. The first call, with size 0, just
    // asks for the number of points; the second fills arrays of that size, and a different result
    // drops the whole path.
    const int count = GetPath(m_pathRecorder, nullptr, nullptr, 0);
    if (count > 0) {
        m_pathPoints.resize(static_cast<size_t>(count));
        m_pathTypes.resize(static_cast<size_t>(count));
        if (GetPath(m_pathRecorder, m_pathPoints.data(), m_pathTypes.data(), count) != count) {
            m_pathPoints.clear();
            m_pathTypes.clear();
        }
        // A move followed by another move, or ending the path, draws nothing.
        size_t kept = 0;
        // The survivors are moved down in place, which works because kept never gets ahead of i.
        // The types move, move, line, move shrink to move, line. BeginPathBracket adds a move of
        // its own, so a path that opens with a move record has one to drop.
        for (size_t i = 0; i < m_pathPoints.size(); ++i) {
            const bool nextMoves = i + 1 == m_pathPoints.size() || m_pathTypes[i + 1] == PT_MOVETO;
            if (m_pathTypes[i] == PT_MOVETO && nextMoves) {
                continue;
            }
            m_pathPoints[kept] = m_pathPoints[i];
            m_pathTypes[kept++] = m_pathTypes[i];
        }
        m_pathPoints.resize(kept);
        m_pathTypes.resize(kept);
    }
    ClosePathRecorder();
}

// Uses the path up whether or not an object is built, as GDI discards a path once it is painted.
// The points are mapped with the state in force at this record, not the one at the time they were
// recorded. A fill goes ahead without looking at the pen, while the two stroke forms need one.
void CPDEmfPlayer::OnPathFill(DWORD type) {
    if (m_pathPoints.empty()) {
        return;
    }
    std::vector<POINT> points = std::move(m_pathPoints);
    std::vector<BYTE> types = std::move(m_pathTypes);
    // A vector that has been moved from holds no promised content, and the empty test at the top
    // depends on these two being empty.
    m_pathPoints.clear();
    m_pathTypes.clear();
    MapPoints(points.data(), points.size());
    Attributes a;
    CollectColours(&a);
    const auto count = static_cast<DWORD>(points.size());
    if (type == EMR_FILLPATH) {
        CollectBrush(m_state->brush, &a, false);
        BuildFillPathObject(count, points.data(), types.data(), a.a, m_doc, m_target);
    } else if (type == EMR_STROKEANDFILLPATH) {
        if (CollectPen(&a)) {
            CollectBrush(m_state->brush, &a, false);
            BuildStrokeAndFillPathObject(count, points.data(), types.data(), a.a, m_doc, m_target);
        }
    } else if (CollectPen(&a)) {
        BuildStrokePathObject(count, points.data(), types.data(), a.a, m_doc, m_target);
    }
}

void CPDEmfPlayer::OnSelectClipPath(const PDEmfRecord& r) {
    if (m_pathPoints.empty() || !r.Has(8, 4)) {
        return;
    }
    static constexpr DWORD kPathClip[] = {2, 1, 3, 4, 0};  // RGN_AND .. RGN_COPY
    const DWORD mode = r.Get<DWORD>(8);
    // An unknown mode returns before the path is taken, so a later record can still use it. The
    // test also keeps the index into kPathClip within its five entries: RGN_COPY, the last mode,
    // reads entry 4 and gives 0.
    if (mode < RGN_AND || mode > RGN_COPY) {
        return;
    }
    std::vector<POINT> points = std::move(m_pathPoints);
    std::vector<BYTE> types = std::move(m_pathTypes);
    m_pathPoints.clear();
    m_pathTypes.clear();
    MapPoints(points.data(), points.size());
    BuildClipPathObject(static_cast<DWORD>(points.size()), types.data(), points.data(), kPathClip[mode - RGN_AND],
                        m_doc, m_target);
}

// Lines and curves.

bool CPDEmfPlayer::ReadPoints(const PDEmfRecord& r, bool small, DWORD countOffset, DWORD pointsOffset,
                              std::vector<POINT>* out) const {
    if (!r.Has(countOffset, 4)) {
        return false;
    }
    const DWORD count = r.Get<DWORD>(countOffset);
    // The count is tested against the record before the resize, so a damaged count cannot ask for
    // more points than there are bytes to fill them. Points of 16 bits are read as SHORT, which
    // keeps negative coordinates negative.
    if (!r.HasArray(pointsOffset, count, small ? kPoint16 : kPoint32)) {
        return false;
    }
    out->resize(count);
    for (DWORD i = 0; i < count; ++i) {
        if (small) {
            (*out)[i] = {r.Get<SHORT>(pointsOffset + i * kPoint16), r.Get<SHORT>(pointsOffset + i * kPoint16 + 2)};
        } else {
            (*out)[i] = r.Get<POINT>(pointsOffset + i * kPoint32);
        }
    }
    return true;
}

// Handles the ten single-figure records. The two that continue from the current position also move
// it, even if the figure is then dropped for lack of a pen or for having too many points.
void CPDEmfPlayer::OnPoly(const PDEmfRecord& r, DWORD type) {
    const bool small = type >= EMR_POLYBEZIER16;
    // The 16-bit types stand in the same order as the 32-bit ones, so one subtraction pairs them:
    // EMR_POLYLINETO16 is 4 past EMR_POLYBEZIER16 and becomes EMR_POLYLINETO, 4 past
    // EMR_POLYBEZIER. This order is also what indexes kNeeds.
    const DWORD base = small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type;
    std::vector<POINT> points;
    if (!ReadPoints(r, small, 24, 28, &points)) {
        return;
    }
    static constexpr size_t kNeeds[] = {4, 2, 2, 3, 0};  // bezier, polygon, polyline, bezierto, polylineto
    if (points.size() < kNeeds[base - EMR_POLYBEZIER]) {
        return;
    }
    const bool fromCurrent = base == EMR_POLYBEZIERTO || base == EMR_POLYLINETO;
    if (m_inPath) {
        const auto n = static_cast<DWORD>(points.size());
        switch (base) {
        case EMR_POLYBEZIER: PolyBezier(m_pathRecorder, points.data(), n); break;
        case EMR_POLYGON: Polygon(m_pathRecorder, points.data(), static_cast<int>(n)); break;
        case EMR_POLYLINE: Polyline(m_pathRecorder, points.data(), static_cast<int>(n)); break;
        case EMR_POLYBEZIERTO: PolyBezierTo(m_pathRecorder, points.data(), n); break;
        default: PolylineTo(m_pathRecorder, points.data(), n); break;
        }
        // The recorder moves its own position while drawing, and the state's copy has to follow
        // it. The polyline form may hold no points at all, and back() must not be called then.
        if (fromCurrent && !points.empty()) {
            m_state->current = points.back();
        }
        return;
    }
    if (fromCurrent) {
        if (points.empty()) {
            return;
        }
        const POINT last = points.back();
        // The record leaves out the starting point, so it is put in front. This has to come before
        // the mapping, as the current position is kept in logical units like the points. Three
        // curve points then make the four that one Bezier segment needs.
        points.insert(points.begin(), m_state->current);
        m_state->current = last;
    }
    // Tested after the starting point has been added, so that point counts toward the limit.
    if (points.size() > kPDMaxPathPoints) {
        return;
    }
    MapPoints(points.data(), points.size());
    Attributes a;
    CollectColours(&a);
    if (!CollectPen(&a)) {
        return;
    }
    const auto n = static_cast<DWORD>(points.size());
    if (base == EMR_POLYGON) {
        // Only the 16-bit polygon asks for the special brush case in CollectBrush.
        CollectBrush(m_state->brush, &a, type == EMR_POLYGON16);
        BuildPolygonPathObject(n, points.data(), a.a, m_doc, m_target);
    } else if (base == EMR_POLYBEZIER || base == EMR_POLYBEZIERTO) {
        BuildBezierPathObject(n, points.data(), a.a, m_doc, m_target);
    } else {
        BuildPolylinePathObject(n, points.data(), a.a, m_doc, m_target);
    }
}

void CPDEmfPlayer::OnPolyPoly(const PDEmfRecord& r, DWORD type) {
    const bool small = type >= EMR_POLYBEZIER16;
    const bool polygon = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
    if (!r.Has(24, 8)) {
        return;
    }
    const DWORD figures = r.Get<DWORD>(24);
    const DWORD total = r.Get<DWORD>(28);
    if (!r.HasArray(32, figures, 4)) {
        return;
    }
    std::vector<DWORD> counts(figures);
    // Summed in 64 bits, so that large counts cannot wrap to a small sum that passes the test
    // below.
    uint64_t sum = 0;
    for (DWORD i = 0; i < figures; ++i) {
        counts[i] = r.Get<DWORD>(32 + i * 4);
        sum += counts[i];
    }
    // Counts that use more points than the record declares would lead the builders or GDI past the
    // end of the array. Fewer is accepted.
    if (sum > total) {
        return;
    }
    // Cannot wrap, since the counts were just found to lie inside the record.
    const DWORD pointsAt = 32 + figures * 4;
    std::vector<POINT> points;
    // The total count sits at 28, not just before the points: read them by hand.
    if (!r.HasArray(pointsAt, total, small ? kPoint16 : kPoint32)) {
        return;
    }
    points.resize(total);
    for (DWORD i = 0; i < total; ++i) {
        points[i] = small ? POINT{r.Get<SHORT>(pointsAt + i * kPoint16), r.Get<SHORT>(pointsAt + i * kPoint16 + 2)}
                          : r.Get<POINT>(pointsAt + i * kPoint32);
    }
    if (m_inPath) {
        if (polygon) {
            // PolyPolygon takes signed counts where PolyPolyline takes DWORDs, hence the copy.
            std::vector<INT> ints(counts.begin(), counts.end());
            PolyPolygon(m_pathRecorder, points.data(), ints.data(), static_cast<int>(figures));
        } else {
            PolyPolyline(m_pathRecorder, points.data(), counts.data(), figures);
        }
        return;
    }
    MapPoints(points.data(), points.size());
    Attributes a;
    CollectColours(&a);
    if (!CollectPen(&a)) {
        return;
    }
    if (polygon) {
        CollectBrush(m_state->brush, &a, false);
        BuildPolyPolygonPathObject(total, figures, counts.data(), points.data(), a.a, m_doc, m_target);
    } else {
        BuildPolyPolylinePathObject(total, figures, counts.data(), points.data(), a.a, m_doc, m_target);
    }
}

void CPDEmfPlayer::OnPolyDraw(const PDEmfRecord& r, bool small) {
    std::vector<POINT> points;
    if (!ReadPoints(r, small, 24, 28, &points)) {
        return;
    }
    const auto n = static_cast<DWORD>(points.size());
    // One type byte for each point follows the point array, so the start depends on the point
    // size: with 5 short points it is 28 + 20 = 48. ReadPoints has already found the points inside
    // the record, so the sum cannot wrap.
    const DWORD typesAt = 28 + n * (small ? kPoint16 : kPoint32);
    if (!r.HasArray(typesAt, n, 1)) {
        return;
    }
    std::vector<BYTE> types(r.At(typesAt), r.At(typesAt) + n);
    // A closed last figure leaves the position at its start, the last move.
    POINT current{0, 0};
    for (DWORD i = 0; i < n; ++i) {
        if (types[i] == PT_MOVETO) {
            current = points[i];
        }
    }
    // The types are compared whole, so a last point that also carries the close-figure flag
    // matches neither and the position stays at the last move.
    if (n > 0 && (types.back() == PT_LINETO || types.back() == PT_BEZIERTO)) {
        current = points.back();
    }
    m_state->current = current;
    if (m_inPath) {
        PolyDraw(m_pathRecorder, points.data(), types.data(), static_cast<int>(n));
        return;
    }
    MapPoints(points.data(), points.size());
    Attributes a;
    CollectColours(&a);
    if (CollectPen(&a)) {
        BuildPolyDrawPathObject(n, points.data(), types.data(), a.a, m_doc, m_target);
    }
}

void CPDEmfPlayer::OnLineTo(const PDEmfRecord& r) {
    if (!r.Has(8, 8)) {
        return;
    }
    const POINT to = r.Get<POINT>(8);
    const POINT from = m_state->current;
    // The position moves before any early return, so a line without length or without a usable pen
    // still sets the start for the next record.
    m_state->current = to;
    if (m_inPath) {
        LineTo(m_pathRecorder, to.x, to.y);
        return;
    }
    // Outside a path a line to the same point builds no object; inside one it has already gone to
    // the recorder.
    if (to.x == from.x && to.y == from.y) {
        return;
    }
    const POINT a0 = MapPoint(from), a1 = MapPoint(to);
    Attributes a;
    CollectColours(&a);
    if (CollectPen(&a)) {
        BuildLineToPathObject(a0.x, a0.y, a1.x, a1.y, a.a, m_doc, m_target);
    }
}

// Shapes.

void CPDEmfPlayer::OnBox(const PDEmfRecord& r, DWORD type) {
    // Only the rounded rectangle has a corner size, 8 bytes after its box, so only it needs the
    // longer record.
    if (!r.Has(8, 16) || (type == EMR_ROUNDRECT && !r.Has(24, 8))) {
        return;
    }
    const RECT box = r.Get<RECT>(8);
    const SIZE corner = type == EMR_ROUNDRECT ? r.Get<SIZE>(24) : SIZE{0, 0};
    // An empty ellipse or rectangle adds nothing, not even to a path.
    if (type != EMR_ROUNDRECT && (box.left == box.right || box.top == box.bottom)) {
        return;
    }
    if (m_inPath) {
        if (type == EMR_ELLIPSE) {
            Ellipse(m_pathRecorder, box.left, box.top, box.right, box.bottom);
        } else if (type == EMR_RECTANGLE) {
            Rectangle(m_pathRecorder, box.left, box.top, box.right, box.bottom);
        } else {
            RoundRect(m_pathRecorder, box.left, box.top, box.right, box.bottom, corner.cx, corner.cy);
        }
        return;
    }
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    MapPoints(corners, 2);
    // With the stock null pen and null brush nothing would show, so no object is made. The test
    // compares handles, so a created pen of null style does not count.
    if (type != EMR_ROUNDRECT && m_state->pen == kNullPenHandle && m_state->brush == kNullBrushHandle) {
        return;
    }
    Attributes a;
    CollectColours(&a);
    if (!CollectPen(&a)) {
        return;
    }
    CollectBrush(m_state->brush, &a, false);
    if (type == EMR_ELLIPSE) {
        BuildEllipsePathObject(corners[0].x, corners[0].y, corners[1].x, corners[1].y, a.a, m_doc, m_target);
    } else if (type == EMR_RECTANGLE) {
        BuildRectanglePathObject(corners[0].x, corners[0].y, corners[1].x, corners[1].y, a.a, m_doc, m_target);
    } else {
        // The corner size is a distance, so it goes through MapVector; MapPoint would add the
        // origins to it.
        const POINT c = MapVector(POINT{corner.cx, corner.cy});
        BuildRoundRectPathObject(corners[0].x, corners[0].y, corners[1].x, corners[1].y, c.x, c.y, a.a, m_doc,
                                 m_target);
    }
}

void CPDEmfPlayer::OnArcRecord(const PDEmfRecord& r, DWORD type) {
    if (!r.Has(8, 32)) {
        return;
    }
    const RECT box = r.Get<RECT>(8);
    // These two points only give directions from the centre of the box. They need not lie on the
    // ellipse and are passed on unchanged.
    const POINT p1 = r.Get<POINT>(24), p2 = r.Get<POINT>(32);
    if (m_inPath) {
        // The three GDI functions take the same arguments, so one pointer chosen by record type
        // serves for the call. They get the logical box, not the mapped one.
        auto draw = type == EMR_ARC ? Arc : (type == EMR_CHORD ? Chord : Pie);
        draw(m_pathRecorder, box.left, box.top, box.right, box.bottom, p1.x, p1.y, p2.x, p2.y);
        return;
    }
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    MapPoints(corners, 2);
    const RECT mapped{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    Attributes a;
    CollectColours(&a);
    if (!CollectPen(&a)) {
        return;
    }
    if (type == EMR_ARC) {
        BuildArcPathObject(mapped, MapPoint(p1), MapPoint(p2), a.a, m_doc, m_target);
        return;
    }
    CollectBrush(m_state->brush, &a, false);
    if (type == EMR_CHORD) {
        BuildChordPathObject(mapped, MapPoint(p1), MapPoint(p2), a.a, m_doc, m_target);
    } else {
        BuildPiePathObject(mapped, MapPoint(p1), MapPoint(p2), a.a, m_doc, m_target);
    }
}

void ArcEndPoints(int cx, int cy, DWORD radius, float start, float sweep, POINT* from, POINT* to) {
    const double r = radius;
    const double a0 = start * kDegrees;
    const double a1 = static_cast<float>((static_cast<double>(start) + sweep) * kDegrees);
    *from = {TruncClamp(cx + r * std::cos(a0)), TruncClamp(cy + r * std::sin(a0))};
    *to = {TruncClamp(cx + r * std::cos(a1)), TruncClamp(cy + r * std::sin(a1))};
}

// The radius is unsigned and may exceed what an int holds, so the sums are made in 64 bits and the
// edges are clamped to the int range.
void CircleBounds(int cx, int cy, DWORD radius, RECT* out) {
    const int64_t r = radius;
    *out = {TruncClamp(static_cast<double>(cx - r)), TruncClamp(static_cast<double>(cy - r)),
            TruncClamp(static_cast<double>(cx + r)), TruncClamp(static_cast<double>(cy + r))};
}

// Finds where a ray from the centre of the box toward (tx, ty) meets the inscribed ellipse. In the
// box 0, 0 to 200, 100 with the target 200, 100, the centre is 100, 50, a = 100, b = 50 and the
// slope s = 0.5. X is then sqrt(25000000 / 5000), about 70.7, and Y about 35.4, so the result is
// 170, 84.
POINT EllipsePointToward(int x1, int y1, int x2, int y2, int tx, int ty) {
    const double w = std::fabs(static_cast<double>(x2) - x1), h = std::fabs(static_cast<double>(y2) - y1);
    const float cx = static_cast<float>((static_cast<double>(x1) + x2) * 0.5);
    const float cy = static_cast<float>((static_cast<double>(y1) + y2) * 0.5);
    const double a = w * 0.5, b = h * 0.5;
    const double dx = std::fabs(static_cast<double>(tx) - TruncClamp(cx));
    const double dy = std::fabs(static_cast<double>(ty) - TruncClamp(cy));
    double X, Y;
    // A target straight above or below the centre has no finite slope and gets its own branch,
    // which keeps the divisor in the general case from being zero. A target at the centre itself
    // lands here too and gives the top of the ellipse.
    if (dx == 0) {
        X = 0;
        Y = cy < ty ? b : -b;
    } else if (dy == 0) {
        Y = 0;
        X = cx < tx ? a : -a;
    } else {
        // Putting y = s * x into the ellipse equation gives x * x = a * a * b * b / (b * b + a * a
        // * s * s). The root is positive, so its sign is set from the side of the target, and Y
        // follows from the slope.
        const double s = (ty - static_cast<double>(cy)) / (tx - static_cast<double>(cx));
        const double d = b * b + a * a * s * s;
        X = d == 0 ? 0 : std::sqrt(a * a * b * b / d);
        if (!(cx < tx)) {
            X = -X;
        }
        Y = X * s;
    }
    POINT p{TruncClamp(cx + X + 0.5), TruncClamp(cy + Y + 0.5)};
    // The right and bottom edges lie outside a GDI box, so points on those sides move in by one.
    // In the box 0, 0 to 200, 100, a target straight to the right gives x = 199, not 200.
    if (X > 0) {
        --p.x;
    }
    if (Y > 0) {
        --p.y;
    }
    return p;
}

void CPDEmfPlayer::OnAngleArc(const PDEmfRecord& r) {
    if (!r.Has(8, 20)) {
        return;
    }
    const POINT centre = r.Get<POINT>(8);
    const DWORD radius = r.Get<DWORD>(16);
    const float start = r.Get<float>(20), sweep = r.Get<float>(24);
    RECT square;
    CircleBounds(centre.x, centre.y, radius, &square);
    POINT from, to;
    ArcEndPoints(centre.x, centre.y, radius, start, sweep, &from, &to);
    // The old position is kept, since the connecting line starts there, and the state then moves
    // to the arc's end. This happens even when the pen turns out to be unusable and nothing is
    // built.
    const POINT before = m_state->current;
    m_state->current = to;
    if (m_inPath) {
        AngleArc(m_pathRecorder, centre.x, centre.y, radius, start, sweep);
        return;
    }
    POINT pts[5] = {{square.left, square.top}, {square.right, square.bottom}, from, to, before};
    MapPoints(pts, 5);
    Attributes a;
    CollectColours(&a);
    if (!CollectPen(&a)) {
        return;
    }
    // The record stands for two things, a line from the old position to the start of the arc and
    // the arc itself, and each becomes a page object of its own.
    BuildLineToPathObject(pts[4].x, pts[4].y, pts[2].x, pts[2].y, a.a, m_doc, m_target);
    BuildArcPathObject(RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y}, pts[2], pts[3], a.a, m_doc, m_target);
}

void CPDEmfPlayer::OnArcTo(const PDEmfRecord& r) {
    if (!r.Has(8, 32)) {
        return;
    }
    const RECT box = r.Get<RECT>(8);
    const POINT p1 = r.Get<POINT>(24), p2 = r.Get<POINT>(32);
    // The record's points only give directions, but the joining line and the new current position
    // need places on the curve, so both are worked out here in logical units.
    const POINT from = EllipsePointToward(box.left, box.top, box.right, box.bottom, p1.x, p1.y);
    const POINT to = EllipsePointToward(box.left, box.top, box.right, box.bottom, p2.x, p2.y);
    const POINT before = m_state->current;
    m_state->current = to;
    if (m_inPath) {
        ArcTo(m_pathRecorder, box.left, box.top, box.right, box.bottom, p1.x, p1.y, p2.x, p2.y);
        return;
    }
    // The six points are mapped in one go, and the indexes below rely on this order: box corners 0
    // and 1, directions 2 and 3, old position 4, start of the arc 5.
    POINT pts[6] = {{box.left, box.top}, {box.right, box.bottom}, p1, p2, before, from};
    MapPoints(pts, 6);
    Attributes a;
    CollectColours(&a);
    if (!CollectPen(&a)) {
        return;
    }
    // The line ends at the computed start on the ellipse, while the arc builder gets the mapped
    // direction points and the box.
    BuildLineToPathObject(pts[4].x, pts[4].y, pts[5].x, pts[5].y, a.a, m_doc, m_target);
    BuildArcPathObject(RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y}, pts[2], pts[3], a.a, m_doc, m_target);
}

// Regions and clipping.

namespace {

// A copy of the region block of the record, checked: type rectangles, its rectangles inside.
bool CopyRegion(const PDEmfRecord& r, DWORD at, DWORD bytes, std::vector<RECT>* out) {
    if (bytes < kRgnHeader || !r.Has(at, bytes)) {
        return false;
    }
    RGNDATAHEADER h;
    std::memcpy(&h, r.At(at), sizeof(h));
    // The count is compared by dividing the space after the header, so a huge count cannot wrap a
    // product and pass.
    if (h.iType != RDH_RECTANGLES || h.nCount > (bytes - kRgnHeader) / sizeof(RECT)) {
        return false;
    }
    // Header and rectangles in one RECT-aligned block: the header is two RECTs long.
    static_assert(sizeof(RGNDATAHEADER) == 2 * sizeof(RECT));
    // Two RECTs hold the header and one holds each rectangle, so 3 rectangles take 5 elements, or
    // 80 bytes. A vector of RECTs rather than bytes gives the alignment that the casts to points
    // need.
    out->resize(2 + h.nCount);
    std::memcpy(out->data(), r.At(at), kRgnHeader + h.nCount * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(out->data());
    // The size field is set from the checked count, so it agrees with the rectangles that were
    // copied, whatever the record said.
    header->nRgnSize = h.nCount * sizeof(RECT);
    return true;
}

}  // namespace

void CPDEmfPlayer::OnRegion(const PDEmfRecord& r, DWORD type) {
    if (!r.Has(24, 4)) {
        return;
    }
    const DWORD bytes = r.Get<DWORD>(24);
    // The region block starts after the fields that come before it: fill has a brush handle at 28,
    // frame has that and a stroke size at 32, and the other two have neither.
    const DWORD at = type == EMR_FILLRGN ? 32 : (type == EMR_FRAMERGN ? 40 : 28);
    std::vector<RECT> region;
    if ((type == EMR_FRAMERGN && !r.Has(32, 8)) || !CopyRegion(r, at, bytes, &region)) {
        return;
    }
    auto* header = reinterpret_cast<RGNDATAHEADER*>(region.data());
    // The bounding rectangle and every rectangle, as pairs of points.
    MapPoints(reinterpret_cast<POINT*>(&header->rcBound), 2);
    // Skips the two RECTs of the header. Each rectangle is two points, so 3 rectangles are 6
    // points.
    MapPoints(reinterpret_cast<POINT*>(region.data() + 2), header->nCount * 2);
    const auto* data = reinterpret_cast<const RGNDATA*>(region.data());
    const auto dataBytes = static_cast<DWORD>(region.size() * sizeof(RECT));
    Attributes a;
    CollectColours(&a);
    switch (type) {
    case EMR_FILLRGN:
        // The brush comes from the record here, not from the state, and without a valid one
        // nothing is built. Painting a region uses the selected brush instead and calls its
        // builder even when there is none.
        if (CollectBrush(RecordHandle(r.Get<DWORD>(28)), &a, false)) {
            BuildFillRgnObject(data, dataBytes, a.a, m_doc, m_target);
        }
        break;
    case EMR_FRAMERGN:
        if (CollectBrush(RecordHandle(r.Get<DWORD>(28)), &a, false)) {
            // The stroke's width and height are distances, so they are mapped without the origins.
            const POINT stroke = MapVector(r.Get<POINT>(32));
            BuildFrameRgnObject(data, dataBytes, stroke.x, stroke.y, a.a, m_doc, m_target);
        }
        break;
    case EMR_INVERTRGN:
        BuildInvertRgnObject(data, dataBytes, a.a, m_doc, m_target);
        break;
    default:
        CollectBrush(m_state->brush, &a, false);
        BuildPaintRgnObject(data, dataBytes, a.a, m_doc, m_target);
        break;
    }
}

void CPDEmfPlayer::OnOffsetClip(const PDEmfRecord& r) {
    if (r.Has(8, 8)) {
        const POINT p = MapPoint(r.Get<POINT>(8));
        AddOffsetClipObject(p.x, p.y, m_doc, m_target);
    }
}

void CPDEmfPlayer::OnClipRect(const PDEmfRecord& r, DWORD type) {
    if (!r.Has(8, 16)) {
        return;
    }
    const RECT box = r.Get<RECT>(8);
    POINT c[2] = {{box.left, box.top}, {box.right, box.bottom}};
    MapPoints(c, 2);
    RECT mapped{c[0].x, c[0].y, c[1].x, c[1].y};
    if (type == EMR_EXCLUDECLIPRECT) {
        AddExcludeClipObject(mapped.left, mapped.top, mapped.right, mapped.bottom, m_doc, m_target);
        return;
    }
    const RECT cut{std::max(mapped.left, m_bounds.left), std::max(mapped.top, m_bounds.top),
                   std::min(mapped.right, m_bounds.right), std::min(mapped.bottom, m_bounds.bottom)};
    if (cut.left < cut.right && cut.top < cut.bottom) {
        mapped = cut;
    }
    AddIntersectClipObject(mapped.left, mapped.top, mapped.right, mapped.bottom, m_doc, m_target);
}

void CPDEmfPlayer::OnExtSelectClipRgn(const PDEmfRecord& r) {
    if (!r.Has(8, 8)) {
        return;
    }
    const DWORD bytes = r.Get<DWORD>(8);
    const int mode = r.Get<int>(12);
    // An empty region block is passed on as a null region with its mode; in GDI, a null region
    // with RGN_COPY takes the clip away.
    if (bytes == 0) {
        AddSelectClipRgnObject(mode, nullptr, 0, m_doc, m_target);
        return;
    }
    std::vector<RECT> region;
    if (!CopyRegion(r, 16, bytes, &region)) {
        return;
    }
    auto* header = reinterpret_cast<RGNDATAHEADER*>(region.data());
    const RECT& b = header->rcBound;
    // A region this large on all four sides would cut nothing, so no clip object is added for it.
    if (b.left < -kWholeClip && b.top < -kWholeClip && b.right > kWholeClip && b.bottom > kWholeClip) {
        return;
    }
    auto* points = reinterpret_cast<POINT*>(region.data());
    // Seen as points, elements 0 and 1 are the header's size, type and count fields and must not
    // be scaled; 2 and 3 are the bounding rectangle. Clip regions are in device units, so
    // ScalePoint is used and the world transform and window mapping are left out.
    for (size_t i = 2; i < region.size() * 2; ++i) {  // bounding rectangle and rectangles
        points[i] = ScalePoint(points[i]);
    }
    AddSelectClipRgnObject(mode, reinterpret_cast<const RGNDATA*>(region.data()),
                           static_cast<DWORD>(region.size() * sizeof(RECT)), m_doc, m_target);
}
