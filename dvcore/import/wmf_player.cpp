/*
 * Plays a Windows metafile held in memory and turns its drawing records into objects of the target
 * shape. Play reads the headers, fixes the mapping to twips and hands the records to HandleRecord
 * in file order. State records change m_state, create records fill the object table m_objects, and
 * select records store a table index in the state. Drawing records map their coordinates, collect
 * colours, pen and brush from the state and call a builder. Order matters throughout, since a
 * figure is drawn with the state and mapping in force when its record comes up.
 */
#include "wmf_player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "bitmap_builders.h"
#include "../document/document.h"
#include "../document/page.h"
#include "raster_ops.h"
#include "shape_kinds.h"
#include "unit_convert.h"

namespace {

constexpr DWORD kWmfPlaceableBytes = 22;
constexpr DWORD kWmfStandardHeaderBytes = 18;
// A record starts with its size, a 32-bit count of 16-bit words, and a 16-bit function number; its
// parameters begin at byte 6.
constexpr DWORD kWmfRecordHead = 6;
constexpr double kWmfTwipsPerInch = 1440.0;
constexpr DWORD kWmfInfoHeader = sizeof(BITMAPINFOHEADER);
constexpr LONG kWmfMin16 = -32768;
constexpr LONG kWmfMax16 = 32767;
// Clip runs longer than this many exclusion rectangles lose the rest.
constexpr int kWmfMaxRunExclusions = 20;
constexpr int kWmfPenNullStyle = PS_NULL;

// Function numbers as they stand in the records. Those without a case in HandleRecord, such as
// kRealizePalette, reach its default branch and draw nothing.
enum : WORD {
    kSaveDC = 0x001E,
    kRealizePalette = 0x0035,
    kSetPalEntries = 0x0037,
    kCreatePalette = 0x00F7,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106,
    kSetStretchBltMode = 0x0107,
    kSetTextCharExtra = 0x0108,
    kRestoreDC = 0x0127,
    kInvertRegion = 0x012A,
    kPaintRegion = 0x012B,
    kSelectClipRegion = 0x012C,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F,
    kOffsetViewportOrg = 0x0211,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kOffsetClipRgn = 0x0220,
    kFillRegion = 0x0228,
    kSetMapperFlags = 0x0231,
    kSelectPalette = 0x0234,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kScaleWindowExt = 0x0410,
    kScaleViewportExt = 0x0412,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kFrameRegion = 0x0429,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kCreateRegion = 0x06FF,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kDibBitBlt = 0x0940,
    kExtTextOut = 0x0A32,
    kDibStretchBlt = 0x0B41,
    kStretchDib = 0x0F43,
};

// The kind stored with an object decides what a select record does with it. Pens, brushes, fonts,
// palettes and regions share one numbering, and kWmfKindRegion is the highest kind that
// OnDeleteObject accepts.
constexpr int kWmfKindPen = kPDPenKindLog;
constexpr int kWmfKindBrush = kPDBrushKindLog;
constexpr int kWmfKindPatternBrush = kPDBrushKindDibPacked;
constexpr int kWmfKindRegion = 9;

// Origins and extents are added up in 64 bits and clamped here, so a long series of offset records
// stops at the 32-bit limits instead of overflowing.
LONG WmfClamp32(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Tests a mapped point, in twips. OnLineTo and OnPolygon leave out a figure with a point beyond
// the 16-bit range.
bool WmfFits16(POINT p) { return p.x >= kWmfMin16 && p.x <= kWmfMax16 && p.y >= kWmfMin16 && p.y <= kWmfMax16; }

// The stock default palette as a LOGPALETTE block (version, count, entries).
std::vector<BYTE> WmfDefaultPalette() {
    PALETTEENTRY entries[256];
    const auto stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // Without the stock palette n is 0 and the block is only its 4-byte head. With 20 entries it
    // takes 4 + 20 * 4 = 84 bytes.
    const UINT n = stock ? GetPaletteEntries(stock, 0, 256, entries) : 0;
    std::vector<BYTE> block(4 + n * sizeof(PALETTEENTRY));
    const WORD head[2] = {0x300, static_cast<WORD>(n)};
    std::memcpy(block.data(), head, sizeof(head));
    std::memcpy(block.data() + 4, entries, n * sizeof(PALETTEENTRY));
    return block;
}

// Gives null when no memory is left for the entry.
std::unique_ptr<CPDMetaObjectEntry> WmfNewEntry(int kind, std::vector<BYTE> record) {
    auto entry = std::unique_ptr<CPDMetaObjectEntry>(new (std::nothrow) CPDMetaObjectEntry());
    if (entry) {
        entry->kind = kind;
        entry->record = std::move(record);
    }
    return entry;
}

template <typename T>
std::vector<BYTE> WmfBytesOf(const T& value) {
    const auto* p = reinterpret_cast<const BYTE*>(&value);
    return std::vector<BYTE>(p, p + sizeof(T));
}

struct WmfScreenMetrics {
    int px = 0, py = 0, mx = 0, my = 0;
};

// Gives the screen's size in pixels and in millimetres. All four stay 0 when there is no screen
// context, and SetupMapping then leaves its factors as they are.
WmfScreenMetrics WmfMeasureScreen() {
    WmfScreenMetrics m;
    HDC screen = GetDC(nullptr);
    if (screen) {
        m.px = GetDeviceCaps(screen, HORZRES);
        m.py = GetDeviceCaps(screen, VERTRES);
        m.mx = GetDeviceCaps(screen, HORZSIZE);
        m.my = GetDeviceCaps(screen, VERTSIZE);
        ReleaseDC(nullptr, screen);
    }
    return m;
}

}  // namespace

// The metafile's bytes are not copied, so data must stay valid until Play has returned. Null data
// is treated as a size of 0, which ReadHeaders refuses.
CPDWmfPlayer::CPDWmfPlayer(const BYTE* data, DWORD size, CPDDocument* doc, CPDTableShape* target)
    : m_data(data), m_size(data ? size : 0), m_doc(doc), m_target(target), m_state(new CPDMetaDCState()) {}

CPDWmfPlayer::~CPDWmfPlayer() = default;

// Any call turns on the counting of clip runs, even with a flag of 0. A non-zero flag also drops
// all exclusion rectangles, however short the run.
void CPDWmfPlayer::SetClipRunMode(int flag) {
    m_runDetection = true;
    m_skipAllExclusions = flag != 0;
}

// Reads the optional placeable header and the standard header behind it. On success start is the
// position of the standard header, and m_readOffset, counted from there, stands at the first
// record.
bool CPDWmfPlayer::ReadHeaders(PDWmfPlaceable* placeable, bool* hasPlaceable, DWORD* start) {
    if (m_size < 4) {
        return false;
    }
    DWORD key = 0;
    std::memcpy(&key, m_data, 4);
    *hasPlaceable = key == kPDWmfPlaceableKey;
    *start = 0;
    *placeable = PDWmfPlaceable{};
    if (*hasPlaceable) {
        if (m_size < kWmfPlaceableBytes) {
            return false;
        }
        // The frame is four signed 16-bit values from byte 6, followed by the number of units per
        // inch at byte 14.
        const PDWmfRecord h(m_data, kWmfPlaceableBytes);
        placeable->left = h.Get<SHORT>(6);
        placeable->top = h.Get<SHORT>(8);
        placeable->right = h.Get<SHORT>(10);
        placeable->bottom = h.Get<SHORT>(12);
        placeable->unitsPerInch = h.Get<WORD>(14);
        // No unit to divide by: refused like an unreadable header.
        if (placeable->unitsPerInch == 0) {
            return false;
        }
        *start = kWmfPlaceableBytes;
    }
    if (m_size - *start < kWmfStandardHeaderBytes) {
        return false;
    }
    DWORD words = 0;
    // The file's size stands at byte 6 of the standard header, in 16-bit words: 100 words make
    // m_dataSize 200 bytes. It counts from the standard header, so a placeable header is not part
    // of it.
    std::memcpy(&words, m_data + *start + 6, 4);
    m_dataSize = static_cast<DWORD>(std::min<uint64_t>(uint64_t{words} * 2, UINT32_MAX));
    m_readOffset = kWmfStandardHeaderBytes;
    return true;
}

// Looks ahead for the window of a metafile without a placeable header. It stops at the point where
// both an origin and an extent have been seen; found is set only if neither side of that extent is
// 0.
PDWmfWindow CPDWmfPlayer::FindWindow(DWORD start) const {
    PDWmfWindow w;
    bool origin = false, extent = false;
    const uint64_t end = std::min<uint64_t>(uint64_t{start} + m_dataSize, m_size);
    uint64_t at = uint64_t{start} + kWmfStandardHeaderBytes;
    // The end is the smaller of the declared size and the real one, so a wrong size in the header
    // cannot lead the scan past the data.
    while (at + kWmfRecordHead <= end) {
        const PDWmfRecord r(m_data + at, static_cast<DWORD>(end - at));
        const uint64_t bytes = uint64_t{r.Get<DWORD>(0)} * 2;
        // A size of 0 would keep the scan on the same record for ever.
        if (bytes == 0) {
            break;
        }
        if (r.GetFunction() == kSetWindowOrg) {
            // Parameters are stored last first, so y comes before x.
            w.origin = {r.Param(1), r.Param(0)};
            origin = true;
        } else if (r.GetFunction() == kSetWindowExt) {
            w.extent = {r.Param(1), r.Param(0)};
            extent = true;
        }
        if (origin && extent) {
            w.found = w.extent.x != 0 && w.extent.y != 0;
            return w;
        }
        at += bytes;
    }
    return w;
}

// Sets the factors from metafile units to twips, the frame and, if asked, the page size. A mapping
// taken from a placeable header stays for later calls; without such a header it is worked out
// again each time.
bool CPDWmfPlayer::SetupMapping(const PDWmfPlaceable& header, bool hasPlaceable, const PDWmfWindow& window) {
    if (m_mappingSet) {
        return true;
    }
    if (hasPlaceable && header.unitsPerInch == 0) {
        return false;
    }
    m_mappingSet = hasPlaceable;
    POINT origin{0, 0}, extent{0, 0};
    if (hasPlaceable) {
        origin = {header.left, header.top};
        extent = {header.right - header.left, header.bottom - header.top};
        // The mode is set before the extents, since GDI accepts new extents only in the isotropic
        // and anisotropic modes. Equal window and viewport extents give a scale of 1, so the
        // frame's corner maps to 0 until records change the mapping.
        m_state->SetMapMode(MM_ANISOTROPIC);
        m_state->windowOrigin = origin;
        m_state->viewportOrigin = {0, 0};
        m_state->SetWindowExt(static_cast<float>(extent.x), static_cast<float>(extent.y));
        m_state->SetViewportExt(static_cast<float>(extent.x), static_cast<float>(extent.y));
        // With 96 units to the inch the factor is 1440 / 96 = 15 twips a unit.
        m_factorX = m_factorY = static_cast<float>(kWmfTwipsPerInch / header.unitsPerInch);
    } else {
        const WmfScreenMetrics s = WmfMeasureScreen();
        if (window.found) {
            origin = window.origin;
            extent = window.extent;
        } else {
            // A metafile that names no window is given three quarters of the screen: 1440 units
            // for a width of 1920 pixels.
            extent = {s.px * 3 / 4, s.py * 3 / 4};
        }
        m_device = {s.px, s.py};
        m_deviceMm = {s.mx, s.my};
        m_state->SetDevice(s.px, s.py, s.mx, s.my);
        if (s.px > 0 && s.mx > 0) {
            // Takes a unit as one screen pixel. A screen 508 mm wide is 20 inches, so 1920 pixels
            // give 508 * 1440 / 1920 / 25.4 = 15 twips a pixel. The factor is left alone when the
            // screen could not be measured.
            m_factorX = static_cast<float>(s.mx * kWmfTwipsPerInch / s.px * (1.0 / 25.4));
        }
        if (s.py > 0 && s.my > 0) {
            m_factorY = static_cast<float>(s.my * kWmfTwipsPerInch / s.py * (1.0 / 25.4));
        }
    }
    auto scaled = [](LONG v, float f) { return WmfClamp32(static_cast<int64_t>(v * static_cast<double>(f))); };
    // right and bottom of m_bounds hold the width and height, not edges.
    m_bounds = {scaled(origin.x, m_factorX), scaled(origin.y, m_factorY), scaled(extent.x, m_factorX),
                scaled(extent.y, m_factorY)};
    const POINT a = MapPoint(origin);
    const POINT b = MapPoint(POINT{WmfClamp32(int64_t{origin.x} + extent.x), WmfClamp32(int64_t{origin.y} + extent.y)});
    // The corners are sorted because an extent may be negative. OnPolyline tests its points
    // against this rectangle.
    m_keep = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    CPDPage* page = m_doc ? m_doc->GetWorkingPage() : nullptr;
    if (m_pageSizing && page) {
        page->SetSize(m_bounds.right, m_bounds.bottom);
    }
    return true;
}

// Returns false when the headers cannot be read or a record has size 0. Data that ends early still
// gives true, and what was drawn up to there is kept.
bool CPDWmfPlayer::Play() {
    PDWmfPlaceable placeable;
    bool hasPlaceable = false;
    DWORD start = 0;
    if (!ReadHeaders(&placeable, &hasPlaceable, &start)) {
        return false;
    }
    // A placeable header already gives the frame, so the scan for a window is left out.
    const PDWmfWindow window = hasPlaceable ? PDWmfWindow{} : FindWindow(start);
    SetupMapping(placeable, hasPlaceable, window);
    m_runCount = -1;
    m_lastFunction = 0;
    const uint64_t end = m_size;
    while (m_readOffset < m_dataSize) {
        const uint64_t at = uint64_t{start} + m_readOffset;
        if (at + kWmfRecordHead > end) {
            return true;
        }
        // The size is given in words: a LineTo record of 5 words has 10 bytes, the 6-byte head and
        // two parameters.
        const uint64_t bytes = uint64_t{PDWmfRecord(m_data + at, kWmfRecordHead).Get<DWORD>(0)} * 2;
        if (bytes == 0) {
            return false;
        }
        if (at + bytes > end) {
            return true;
        }
        const PDWmfRecord r(m_data + at, static_cast<DWORD>(bytes));
        // The record after this one, when whole: the intersection rule looks at it.
        const uint64_t nextAt = at + bytes;
        const PDWmfRecord* next = nullptr;
        // Only a placeholder of length 0; it is not passed on unless a whole following record
        // replaces it.
        PDWmfRecord following(m_data + nextAt, 0);
        if (nextAt + kWmfRecordHead <= end) {
            const uint64_t nextBytes = uint64_t{PDWmfRecord(m_data + nextAt, kWmfRecordHead).Get<DWORD>(0)} * 2;
            if (nextBytes >= kWmfRecordHead && nextAt + nextBytes <= end) {
                following = PDWmfRecord(m_data + nextAt, static_cast<DWORD>(nextBytes));
                next = &following;
            }
        }
        // A record of one or two words is too short to hold a function number. It is stepped over
        // without being handled.
        if (bytes >= kWmfRecordHead) {
            HandleRecord(r, next);
        }
        // m_readOffset is a 32-bit value; wrapping round would start the file again.
        if (uint64_t{m_readOffset} + bytes > UINT32_MAX) {
            return true;
        }
        m_readOffset += static_cast<DWORD>(bytes);
    }
    return true;
}

// Recognises a run made of a clip region selection, one intersection and then exclusions in an
// unbroken row. m_runCount is -1 outside a run, 0 after the intersection and then the number of
// exclusions. Any other sequence ends the run and lets exclusions through again.
void CPDWmfPlayer::TrackClipRun(WORD f) {
    if (f == kIntersectClipRect && m_lastFunction == kSelectClipRegion) {
        if (m_runCount == -1) {
            m_runCount = 0;
        }
    } else if (f == kExcludeClipRect && m_lastFunction == kIntersectClipRect) {
        if (m_runCount == 0) {
            m_runCount = 1;
        }
    } else if (f == kExcludeClipRect && m_lastFunction == kExcludeClipRect) {
        // Exclusions that did not follow such an intersection leave the count at -1, so the limit
        // does not apply to them.
        if (m_runCount >= 1) {
            ++m_runCount;
        }
    } else {
        m_runCount = -1;
        m_skipExclusions = false;
    }
    m_lastFunction = f;
    // The count is taken before the record is handled, so exclusions 1 to 20 are built and number
    // 21 is the first to be dropped.
    if (m_runCount > kWmfMaxRunExclusions) {
        m_skipExclusions = true;
    }
}

void CPDWmfPlayer::HandleRecord(const PDWmfRecord& r, const PDWmfRecord* next) {
    const WORD f = r.GetFunction();
    if (m_runDetection) {
        // This has to come before the switch, because OnExcludeClip reads the flag that it sets.
        TrackClipRun(f);
    }
    CPDMetaDCState& s = *m_state;
    switch (f) {
    case kSaveDC:
        m_saved.Save(s);
        // The clipping lives in the objects already added to the target, so saving the state also
        // needs an object that saves the clip.
        AddSaveRestoreClipObject(kPDClipSave, m_doc, m_target);
        break;
    case kCreatePalette:
        OnCreatePalette(r);
        break;
    case kSetBkMode:
        // A mode of 0 keeps the one in force.
        if (r.UParam(0) != 0) {
            s.backgroundMode = r.UParam(0);
        }
        break;
    case kSetMapMode:
        s.SetMapMode(r.UParam(0));
        break;
    case kSetRop2:
        s.rop2 = r.UParam(0);
        break;
    case kSetPolyFillMode:
        s.fillMode = r.UParam(0);
        break;
    case kSetStretchBltMode:
        s.stretchMode = r.UParam(0);
        break;
    case kSetTextCharExtra:
        s.charExtra = r.Param(0);
        break;
    case kRestoreDC:
        // The clip is restored only if a saved state was really restored, which keeps the save and
        // restore objects in step.
        if (m_saved.Restore(r.Param(0), m_state.get())) {
            AddSaveRestoreClipObject(kPDClipRestore, m_doc, m_target);
        }
        break;
    case kInvertRegion:
    case kPaintRegion:
    case kFillRegion:
    case kFrameRegion:
        OnRegionDraw(r);
        break;
    case kSelectClipRegion:
        OnSelectClipRegion(r);
        break;
    case kSelectObject:
        OnSelectObject(r);
        break;
    case kSetTextAlign:
        s.textAlign = r.UParam(0);
        break;
    case kDibCreatePatternBrush:
        OnCreatePatternBrush(r);
        break;
    case kCreatePatternBrush:
        OnCreateBitmapPatternBrush(r);
        break;
    case kDeleteObject:
        OnDeleteObject(r);
        break;
    case kSetBkColor:
        s.backgroundColor = r.Get<DWORD>(6);
        break;
    case kSetTextColor:
        s.textColor = r.Get<DWORD>(6);
        break;
    case kSetWindowOrg:
        s.windowOrigin = {r.Param(1), r.Param(0)};
        break;
    case kSetWindowExt:
        s.SetWindowExt(static_cast<float>(r.Param(1)), static_cast<float>(r.Param(0)));
        break;
    case kSetViewportOrg:
        s.viewportOrigin = {r.Param(1), r.Param(0)};
        break;
    case kSetViewportExt:
        s.SetViewportExt(static_cast<float>(r.Param(1)), static_cast<float>(r.Param(0)));
        break;
    case kOffsetWindowOrg:
        // Param(1) is the x offset and Param(0) the y offset, as in the records that set an
        // origin.
        s.windowOrigin = {WmfClamp32(int64_t{s.windowOrigin.x} + r.Param(1)),
                          WmfClamp32(int64_t{s.windowOrigin.y} + r.Param(0))};
        break;
    case kOffsetViewportOrg:
        s.viewportOrigin = {WmfClamp32(int64_t{s.viewportOrigin.x} + r.Param(1)),
                            WmfClamp32(int64_t{s.viewportOrigin.y} + r.Param(0))};
        break;
    case kLineTo:
        OnLineTo(r);
        break;
    case kMoveTo:
        s.current = {r.Param(1), r.Param(0)};
        break;
    case kOffsetClipRgn: {
        const POINT p = MapPoint(POINT{r.Param(1), r.Param(0)});
        AddOffsetClipObject(p.x, p.y, m_doc, m_target);
        break;
    }
    case kSetMapperFlags:
        s.mapperFlags = r.Get<DWORD>(6);
        break;
    case kSelectPalette:
        // An index that is not a palette leaves the old selection in place.
        if (GetObjectKind(r.UParam(0)) == kPDMetaKindPalette) {
            s.palette = r.UParam(0);
        }
        break;
    case kCreatePenIndirect:
        OnCreatePen(r);
        break;
    case kCreateFontIndirect:
        OnCreateFont(r);
        break;
    case kCreateBrushIndirect:
        OnCreateBrush(r);
        break;
    case kPolygon:
        OnPolygon(r);
        break;
    case kPolyline:
        OnPolyline(r);
        break;
    case kScaleWindowExt:
    case kScaleViewportExt: {
        // The order is that of the call from its last argument back to its first.
        const int yDenom = r.Param(0), yNum = r.Param(1), xDenom = r.Param(2), xNum = r.Param(3);
        if (f == kScaleWindowExt) {
            s.ScaleWindowExt(xNum, xDenom, yNum, yDenom);
        } else {
            s.ScaleViewportExt(xNum, xDenom, yNum, yDenom);
        }
        break;
    }
    case kExcludeClipRect:
        OnExcludeClip(r);
        break;
    case kIntersectClipRect:
        OnIntersectClip(r, next);
        break;
    case kEllipse:
    case kRectangle:
    case kRoundRect:
        OnBox(r);
        break;
    case kTextOut:
        OnTextOut(r);
        break;
    case kPolyPolygon:
        OnPolyPolygon(r);
        break;
    case kPatBlt:
        OnPatBlt(r);
        break;
    case kCreateRegion:
        OnCreateRegion(r);
        break;
    case kArc:
    case kPie:
    case kChord:
        OnArcRecord(r);
        break;
    case kDibBitBlt:
        OnDibBitBlt(r);
        break;
    case kExtTextOut:
        OnExtTextOut(r);
        break;
    case kDibStretchBlt:
        OnDibStretchBlt(r);
        break;
    case kStretchDib:
        OnStretchDib(r);
        break;
    default:
        break;  // palettes realised, escapes, flood fills, device-dependent bitmaps, the end
    }
}

// Mapping.

POINT CPDWmfPlayer::MapPoint(POINT p) const {
    // Goes from window to viewport units and then to twips. With a window origin of 100, a scale
    // of 1, a viewport origin of 0 and a factor of 15, x = 110 gives (110 - 100) * 15 = 150.
    const CPDMetaDCState& s = *m_state;
    return {RoundAddHalf(((static_cast<double>(p.x) - s.windowOrigin.x) * s.GetScaleX() + s.viewportOrigin.x) *
                         m_factorX),
            RoundAddHalf(((static_cast<double>(p.y) - s.windowOrigin.y) * s.GetScaleY() + s.viewportOrigin.y) *
                         m_factorY)};
}

void CPDWmfPlayer::MapPoints(POINT* points, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
        points[i] = MapPoint(points[i]);
    }
}

POINT CPDWmfPlayer::MapVector(int w, int h) const {
    // For sizes rather than positions: the origins are left out, so a width does not change when
    // the window is moved.
    return {RoundAddHalf(w * static_cast<double>(m_state->GetScaleX()) * m_factorX),
            RoundAddHalf(h * static_cast<double>(m_state->GetScaleY()) * m_factorY)};
}

// For pen widths. A positive width that the scale brings below one unit is raised to 1, so a thin
// pen does not vanish: width 1 at scale 0.25 and factor 15 gives 15 twips rather than 4. A width
// of 0 stays 0.
int CPDWmfPlayer::MapWidth(int w) const {
    double v = w * static_cast<double>(m_state->GetScaleX());
    if (v > 0 && v < 1) {
        v = 1;
    }
    return RoundAddHalf(v * m_factorX);
}

// Applies the twips factor alone, without the scale between window and viewport.
int CPDWmfPlayer::ScaleLength(int w) const { return RoundAddHalf(w * static_cast<double>(m_factorX)); }

// Objects.

void CPDWmfPlayer::Create(int kind, std::vector<BYTE> record) {
    // Select and delete records name objects by table index, so the order in which objects are
    // stored decides which index later records mean.
    m_objects.Store(m_objects.FindFree(), WmfNewEntry(kind, std::move(record)));
}

void CPDWmfPlayer::OnCreatePen(const PDWmfRecord& r) {
    // Ten bytes: the style word, a width of two words and the 4-byte colour.
    if (!r.Has(6, 10)) {
        return;
    }
    LOGPEN pen{};
    pen.lopnStyle = r.UParam(0);
    pen.lopnWidth = {r.Param(1), r.Param(2)};
    pen.lopnColor = r.Get<DWORD>(12);
    Create(kWmfKindPen, WmfBytesOf(pen));
}

void CPDWmfPlayer::OnCreateBrush(const PDWmfRecord& r) {
    if (!r.Has(6, 8)) {
        return;
    }
    LOGBRUSH brush{};
    brush.lbStyle = r.UParam(0);
    brush.lbColor = r.Get<DWORD>(8);
    // The hatch is a signed word and is widened with its sign.
    brush.lbHatch = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(r.Get<SHORT>(12)));
    Create(kWmfKindBrush, WmfBytesOf(brush));
}

void CPDWmfPlayer::OnCreatePatternBrush(const PDWmfRecord& r) {
    // Two words come before the bitmap: the brush style, then how its colour table is to be read.
    constexpr DWORD kDibAt = 10;
    if (!r.Has(kDibAt, kWmfInfoHeader)) {
        return;
    }
    // Palette indexes (not with a BS_PATTERN style, whose table is always colours) go through
    // the selected palette, or the default one: Windows makes the brush either way, so it takes
    // its index.
    if (r.UParam(1) == DIB_PAL_COLORS && r.UParam(0) != BS_PATTERN) {
        // ReadDib replaces the indexes by colours, so the stored brush no longer depends on which
        // palette is selected later.
        std::vector<BYTE> dib, bits;
        if (ReadDib(r, kDibAt, DIB_PAL_COLORS, &dib, &bits, true)) {
            dib.insert(dib.end(), bits.begin(), bits.end());
            Create(kWmfKindPatternBrush, std::move(dib));
        }
        return;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, r.At(kDibAt), kWmfInfoHeader);
    const DWORD available = r.GetBytes() - kDibAt;
    // Kept as a packed DIB with a 40-byte header, a bit-field bitmap's masks right after it.
    std::vector<BYTE> dib;
    DWORD block = 0, bits = 0;
    // block is the length of the head as it stands in the record, which may differ from that of
    // the compacted copy in dib. The pixels are therefore looked for behind block, and must fit in
    // what is left of the record.
    if (!PDCompactDibHead(r.At(kDibAt), available, &dib, &block) || !PDDibBitsBytes(h, &bits) ||
        bits > available - block) {
        return;
    }
    dib.insert(dib.end(), r.At(kDibAt + block), r.At(kDibAt + block) + bits);
    Create(kWmfKindPatternBrush, std::move(dib));
}

// The older pattern brush of a device bitmap: the bitmap's fields (type, width, height, bytes
// a row, planes, bits a pixel, 4 unused bytes), 18 reserved bytes, then the rows from the top,
// each a whole number of 16-bit words. Windows makes a brush of it, so it takes the lowest free
// index and later objects keep theirs. Kept as a packed DIB: a monochrome pattern draws its 0
// bits in the text colour and its 1 bits in the background colour; 24- and 32-bit rows are
// colours. Other depths index the device's palette, which the metafile does not carry: the
// brush is hollow.
void CPDWmfPlayer::OnCreateBitmapPatternBrush(const PDWmfRecord& r) {
    constexpr DWORD kRowsAt = 38;
    // The bitmap's type is Param(0), so width and height are the second and third words.
    const int width = r.Param(1), height = r.Param(2);
    const BYTE planes = r.Get<BYTE>(14), bitsPixel = r.Get<BYTE>(15);
    if (!r.Has(6, kRowsAt - 6) || width <= 0 || height <= 0 || planes == 0 || bitsPixel == 0) {
        return;
    }
    // Source rows are padded to 16 bits and DIB rows to 32. A monochrome pattern 8 pixels wide has
    // rows of 2 bytes here and a stride of 4 below.
    const uint64_t rowBytes = ((uint64_t{static_cast<DWORD>(width)} * bitsPixel + 15) >> 4) << 1;
    if (!r.Has(kRowsAt, rowBytes * static_cast<DWORD>(height))) {
        return;
    }
    if (planes != 1 || (bitsPixel != 1 && bitsPixel != 24 && bitsPixel != 32)) {
        // A stored hollow brush still uses up an index, so the numbering of later objects is not
        // disturbed.
        LOGBRUSH hollow{BS_NULL, 0, 0};
        Create(kWmfKindBrush, WmfBytesOf(hollow));
        return;
    }
    const DWORD colours = bitsPixel == 1 ? 2 : 0;
    const uint64_t stride = ((uint64_t{static_cast<DWORD>(width)} * bitsPixel + 31) / 32) * 4;
    std::vector<BYTE> dib(kWmfInfoHeader + colours * 4 + stride * static_cast<DWORD>(height), 0);
    BITMAPINFOHEADER h{};
    h.biSize = kWmfInfoHeader;
    h.biWidth = width;
    // A positive height means that the DIB's rows run from the bottom up, which the copying loop
    // below relies on.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitsPixel;
    h.biClrUsed = colours;
    std::memcpy(dib.data(), &h, kWmfInfoHeader);
    if (colours) {
        // Entry 0 is the text colour and entry 1 the background colour, both as they are when the
        // brush is created. A later colour change does not reach the stored pattern.
        const COLORREF entries[2] = {m_state->textColor, m_state->backgroundColor};
        for (DWORD i = 0; i < 2; ++i) {
            BYTE* e = dib.data() + kWmfInfoHeader + i * 4;
            e[0] = GetBValue(entries[i]);
            e[1] = GetGValue(entries[i]);
            e[2] = GetRValue(entries[i]);
        }
    }
    BYTE* rows = dib.data() + kWmfInfoHeader + colours * 4;
    // The rest of each wider DIB row keeps the zeros that dib was filled with.
    const size_t copied = static_cast<size_t>(std::min(rowBytes, stride));
    for (int y = 0; y < height; ++y) {
        // The device bitmap's first row is the top; the DIB's is the bottom.
        const BYTE* row = r.At(kRowsAt + static_cast<DWORD>(rowBytes * static_cast<DWORD>(y)));
        std::memcpy(rows + stride * static_cast<DWORD>(height - 1 - y), row, copied);
    }
    Create(kWmfKindPatternBrush, std::move(dib));
}

void CPDWmfPlayer::OnCreatePalette(const PDWmfRecord& r) {
    // The version word at byte 6 and the count at byte 8 are stored along with the entries from
    // byte 10, so the object has the same layout as a LOGPALETTE block. A palette without entries
    // is not stored.
    const WORD n = r.UParam(1);
    if (n == 0 || !r.Has(10, uint64_t{n} * 4)) {
        return;
    }
    std::vector<BYTE> palette(r.At(6), r.At(6) + 4 + n * 4u);
    Create(kPDMetaKindPalette, std::move(palette));
}

// Turns the metafile's list of scans into a block of rectangles in RGNDATA form. The coordinates
// stay in metafile units; MappedRegion converts them when the region is used, with the mapping in
// force then.
void CPDWmfPlayer::OnCreateRegion(const PDWmfRecord& r) {
    constexpr DWORD kScanCountAt = 16;
    constexpr DWORD kBoundsAt = 20;
    constexpr DWORD kScansAt = 28;
    if (!r.Has(0, kScansAt)) {
        return;
    }
    const WORD scans = r.Get<WORD>(kScanCountAt);
    // Each scan is read by its own count and gives one rectangle per interval.
    std::vector<RECT> rects;
    DWORD at = kScansAt;
    for (WORD i = 0; i < scans; ++i) {
        // If one scan is cut short the whole region is given up, so a region is stored complete or
        // not at all.
        if (!r.Has(at, 6)) {
            return;
        }
        const WORD count = r.Get<WORD>(at);
        const LONG top = r.Get<SHORT>(at + 2), bottom = r.Get<SHORT>(at + 4);
        // A scan holds its count, top, bottom, the x values and the count once more. Four x values
        // take 8 + 4 * 2 = 16 bytes and give two rectangles.
        const uint64_t scanBytes = 8 + uint64_t{count} * 2;
        if (!r.Has(at, scanBytes)) {
            return;
        }
        // The x values are taken in pairs, left then right. A count of 0 gives no rectangle, and
        // an odd value at the end is left out.
        for (WORD k = 0; k + 1 < count; k += 2) {
            rects.push_back({r.Get<SHORT>(at + 6 + k * 2u), top, r.Get<SHORT>(at + 8 + k * 2u), bottom});
        }
        at += static_cast<DWORD>(scanBytes);
    }
    std::vector<BYTE> block(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    RGNDATAHEADER h{};
    h.dwSize = sizeof(RGNDATAHEADER);
    h.iType = RDH_RECTANGLES;
    h.nCount = static_cast<DWORD>(rects.size());
    h.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    h.rcBound = {r.Get<SHORT>(kBoundsAt), r.Get<SHORT>(kBoundsAt + 2), r.Get<SHORT>(kBoundsAt + 4),
                 r.Get<SHORT>(kBoundsAt + 6)};
    std::memcpy(block.data(), &h, sizeof(h));
    if (!rects.empty()) {
        std::memcpy(block.data() + sizeof(h), rects.data(), rects.size() * sizeof(RECT));
    }
    Create(kWmfKindRegion, std::move(block));
}

// Stock objects carry kPDStockHandleBit and have no table entry, so their kind is derived from the
// stock number. An unknown or empty handle gives kPDMetaKindNone.
int CPDWmfPlayer::GetObjectKind(DWORD handle) const {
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
    return e ? e->kind : kPDMetaKindNone;
}

// Only table indexes are taken; one beyond the table leaves the state as it was.
void CPDWmfPlayer::OnSelectObject(const PDWmfRecord& r) {
    const WORD index = r.UParam(0);
    if (!r.Has(6, 2) || index >= m_objects.GetCount()) {
        return;
    }
    // Selecting stores the index, not the object's contents, which are read when something is
    // drawn. That is why OnDeleteObject has to look for selections that still exist.
    switch (m_objects.GetKind(index)) {
    case 1:
    case 2:
        m_state->pen = index;
        break;
    case 3:
    case 4:
    case 5:
        m_state->brush = index;
        break;
    case kPDMetaKindFont:
    case kPDMetaKindFontOther:
        m_state->font = index;
        break;
    case kPDMetaKindPalette:
        m_state->palette = index;
        break;
    case kWmfKindRegion: {
        std::vector<BYTE> block;
        // A region is not kept in the state. Selecting it replaces the clip at once, with the
        // rectangles mapped as of now.
        if (MappedRegion(index, &block)) {
            AddSelectClipRgnObject(RGN_COPY, reinterpret_cast<const RGNDATA*>(block.data()),
                                   static_cast<DWORD>(block.size()), m_doc, m_target);
        }
        break;
    }
    default:
        break;
    }
}

void CPDWmfPlayer::OnDeleteObject(const PDWmfRecord& r) {
    const WORD index = r.UParam(0);
    if (!r.Has(6, 2) || index >= m_objects.GetCount()) {
        return;
    }
    const int kind = m_objects.GetKind(index);
    // An empty slot or a kind outside the table's range has nothing to delete.
    if (kind < 1 || kind > kWmfKindRegion) {
        return;
    }
    // An object still selected, now or in a saved state, stays in use as Windows keeps it: a
    // writer may delete the pen it saved and draw with it again after restoring.
    const DWORD handle = index;
    if (m_state->Selects(handle) || m_saved.Selects(handle)) {
        // The object gets a new handle, and both the current state and the saved ones are switched
        // to it, so their selections stay valid. If Retire gives 0, the object is freed after all.
        if (const DWORD retired = m_objects.Retire(index)) {
            m_state->Reselect(handle, retired);
            m_saved.Retire(handle, retired);
            return;
        }
    }
    m_objects.Free(index);
}

// Attributes.

void CPDWmfPlayer::CollectColours(Attributes* a) const {
    // The colours and modes are copied as they are now, so later state records do not affect a
    // figure already built.
    a->a.background = m_state->backgroundColor;
    a->a.text = m_state->textColor;
    a->a.rop = static_cast<DWORD>(m_state->rop2);
    a->a.backgroundMode = static_cast<DWORD>(m_state->backgroundMode);
    a->a.fillMode = static_cast<DWORD>(m_state->fillMode);
}

// False means that no usable pen is selected, and the callers then leave out the figure. With
// nullPenAsNone a PS_NULL pen is reported as no pen at all; otherwise it is passed on as a record
// like the rest.
bool CPDWmfPlayer::CollectPen(Attributes* a, bool nullPenAsNone) const {
    const DWORD handle = m_state->pen;
    LOGPEN pen{};
    if (handle & kPDStockHandleBit) {
        const DWORD n = handle & ~kPDStockHandleBit;
        if (!IsStockPen(n)) {
            return false;
        }
        pen = MakeStockPenRecord(n);
    } else {
        const CPDMetaObjectEntry* e = m_objects.Find(handle);
        if (!e || e->kind != kWmfKindPen || e->record.size() < sizeof(LOGPEN)) {
            return false;
        }
        std::memcpy(&pen, e->record.data(), sizeof(pen));
    }
    if (nullPenAsNone && pen.lopnStyle == kWmfPenNullStyle) {
        a->a.penKind = 0;
        a->a.pen = nullptr;
        return true;
    }
    // Only the pen's width is mapped, and on the copy: the stored pen stays in metafile units, so
    // it follows later changes of scale.
    pen.lopnWidth.x = MapWidth(pen.lopnWidth.x);
    a->pen = WmfBytesOf(pen);
    a->a.penKind = kWmfKindPen;
    // Points into the vector inside this same Attributes object, which must therefore stay alive
    // and unchanged until the builder returns.
    a->a.pen = a->pen.data();
    return true;
}

// Takes a handle because region records name their own brush while figures use the selected one.
// On false nothing in the attributes has changed. The callers that draw figures go on without a
// brush, and OnRegionDraw gives up.
bool CPDWmfPlayer::CollectBrush(DWORD handle, Attributes* a) const {
    if (handle & kPDStockHandleBit) {
        const DWORD n = handle & ~kPDStockHandleBit;
        if (!IsStockBrush(n)) {
            return false;
        }
        a->brush = WmfBytesOf(MakeStockBrushRecord(n));
        a->a.brushKind = kPDBrushKindLog;
    } else {
        const CPDMetaObjectEntry* e = m_objects.Find(handle);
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

// Figures.

void CPDWmfPlayer::OnBox(const PDWmfRecord& r) {
    // Handles three functions that share one layout: bottom, right, top, left from Param(0). A
    // rounded rectangle puts the height and width of its corner before these, which moves them by
    // two words.
    const WORD f = r.GetFunction();
    const DWORD first = f == kRoundRect ? 2 : 0;  // a rounded rectangle's corner comes first
    if (!r.Has(6, (first + 4) * 2)) {
        return;
    }
    POINT c[2] = {{r.Param(first + 3), r.Param(first + 2)}, {r.Param(first + 1), r.Param(first)}};
    MapPoints(c, 2);
    Attributes a;
    CollectColours(&a);
    // For an ellipse alone a null pen is turned into no pen.
    if (!CollectPen(&a, f == kEllipse)) {
        return;
    }
    CollectBrush(m_state->brush, &a);
    if (f == kEllipse) {
        BuildEllipsePathObject(c[0].x, c[0].y, c[1].x, c[1].y, a.a, m_doc, m_target);
    } else if (f == kRectangle) {
        BuildRectanglePathObject(c[0].x, c[0].y, c[1].x, c[1].y, a.a, m_doc, m_target);
    } else {
        // The corner is a size, so it must not take up the window origin as a point would.
        const POINT corner = MapVector(r.Param(1), r.Param(0));
        BuildRoundRectPathObject(c[0].x, c[0].y, c[1].x, c[1].y, corner.x, corner.y, a.a, m_doc, m_target);
    }
}

void CPDWmfPlayer::OnArcRecord(const PDWmfRecord& r) {
    // Eight words, last argument first: the end point, the start point, then bottom, right, top
    // and left of the box.
    if (!r.Has(6, 16)) {
        return;
    }
    POINT c[2] = {{r.Param(7), r.Param(6)}, {r.Param(5), r.Param(4)}};
    MapPoints(c, 2);
    const POINT start = MapPoint(POINT{r.Param(3), r.Param(2)});
    const POINT end = MapPoint(POINT{r.Param(1), r.Param(0)});
    const RECT box{c[0].x, c[0].y, c[1].x, c[1].y};
    Attributes a;
    CollectColours(&a);
    if (!CollectPen(&a, false)) {
        return;
    }
    const WORD f = r.GetFunction();
    // An arc is an open line and has nothing to fill, so only pies and chords get a brush.
    if (f != kArc) {
        CollectBrush(m_state->brush, &a);
    }
    if (f == kArc) {
        BuildArcPathObject(box, start, end, a.a, m_doc, m_target);
    } else if (f == kPie) {
        BuildPiePathObject(box, start, end, a.a, m_doc, m_target);
    } else {
        BuildChordPathObject(box, start, end, a.a, m_doc, m_target);
    }
}

void CPDWmfPlayer::OnLineTo(const PDWmfRecord& r) {
    if (!r.Has(6, 4)) {
        return;
    }
    const POINT to{r.Param(1), r.Param(0)};
    // The current point is kept in metafile units and mapped here, so a change of mapping since
    // the last move applies to it.
    const POINT from = MapPoint(m_state->current);
    const POINT mapped = MapPoint(to);
    // The position moves on before the checks below. A line that is left out then still sets the
    // start of the next one.
    m_state->current = to;
    if (!WmfFits16(from) || !WmfFits16(mapped)) {
        return;
    }
    Attributes a;
    CollectColours(&a);
    if (!CollectPen(&a, false)) {
        return;
    }
    BuildLineToPathObject(from.x, from.y, mapped.x, mapped.y, a.a, m_doc, m_target);
}

// Unlike parameters, points are stored x first, 4 bytes each. They come out already mapped to
// twips. A count of 0 or a list longer than the record gives false.
bool CPDWmfPlayer::ReadPoints(const PDWmfRecord& r, DWORD offset, DWORD count, std::vector<POINT>* out) const {
    if (count == 0 || !r.Has(offset, uint64_t{count} * 4)) {
        return false;
    }
    out->resize(count);
    for (DWORD i = 0; i < count; ++i) {
        (*out)[i] = MapPoint(POINT{r.Get<SHORT>(offset + i * 4), r.Get<SHORT>(offset + i * 4 + 2)});
    }
    return true;
}

void CPDWmfPlayer::OnPolygon(const PDWmfRecord& r) {
    std::vector<POINT> points;
    if (!r.Has(6, 2) || !ReadPoints(r, 8, r.UParam(0), &points)) {
        return;
    }
    // One point beyond the 16-bit range leaves out the whole polygon.
    if (!std::all_of(points.begin(), points.end(), WmfFits16)) {
        return;
    }
    Attributes a;
    CollectColours(&a);
    if (!CollectPen(&a, true)) {
        return;
    }
    CollectBrush(m_state->brush, &a);
    BuildPolygonPathObject(static_cast<DWORD>(points.size()), points.data(), a.a, m_doc, m_target);
}

void CPDWmfPlayer::OnPolyline(const PDWmfRecord& r) {
    std::vector<POINT> points;
    if (!r.Has(6, 2) || !ReadPoints(r, 8, r.UParam(0), &points)) {
        return;
    }
    // Points outside the frame are removed, and those that remain are joined to one another.
    // Points on the frame's edge are kept.
    std::erase_if(points, [&](const POINT& p) {
        return p.x < m_keep.left || p.x > m_keep.right || p.y < m_keep.top || p.y > m_keep.bottom;
    });
    if (points.empty()) {
        return;
    }
    Attributes a;
    CollectColours(&a);
    if (!CollectPen(&a, false)) {
        return;
    }
    BuildPolylinePathObject(static_cast<DWORD>(points.size()), points.data(), a.a, m_doc, m_target);
}

void CPDWmfPlayer::OnPolyPolygon(const PDWmfRecord& r) {
    // The number of polygons comes first, then the point count of each, then all points in one
    // list. With two polygons the counts stand at bytes 8 and 10 and the points start at byte 12.
    const WORD polygons = r.UParam(0);
    if (polygons == 0 || !r.Has(8, uint64_t{polygons} * 2)) {
        return;
    }
    std::vector<DWORD> counts(polygons);
    uint64_t total = 0;
    for (WORD i = 0; i < polygons; ++i) {
        counts[i] = r.Get<WORD>(8 + i * 2u);
        total += counts[i];
    }
    std::vector<POINT> points;
    // The sum is tested against the limit before it is cut to 32 bits and before memory is taken
    // for the points.
    if (total > kPDMaxPathPoints || !ReadPoints(r, 8 + polygons * 2u, static_cast<DWORD>(total), &points)) {
        return;
    }
    Attributes a;
    CollectColours(&a);
    if (!CollectPen(&a, false)) {
        return;
    }
    CollectBrush(m_state->brush, &a);
    BuildPolyPolygonPathObject(static_cast<DWORD>(total), polygons, counts.data(), points.data(), a.a, m_doc,
                               m_target);
}

// Regions and clipping.

bool CPDWmfPlayer::MappedRegion(DWORD index, std::vector<BYTE>* block) const {
    // Gives a copy of a stored region with its rectangles and bounds in twips. The stored block is
    // left in metafile units, so the same region can be used again under another mapping.
    const CPDMetaObjectEntry* e =
        index <= static_cast<DWORD>(kPDMaxMetaObjectIndex) ? m_objects.GetEntry(static_cast<int>(index)) : nullptr;
    if (!e || e->kind != kWmfKindRegion || e->record.size() < sizeof(RGNDATAHEADER)) {
        return false;
    }
    RGNDATAHEADER h;
    std::memcpy(&h, e->record.data(), sizeof(h));
    // nCount must agree with the bytes that are there, since the loop below trusts it for its
    // offsets.
    if (h.iType != RDH_RECTANGLES || uint64_t{h.nCount} * sizeof(RECT) > e->record.size() - sizeof(h)) {
        return false;
    }
    *block = e->record;
    for (DWORD i = 0; i < h.nCount; ++i) {
        RECT rect;
        BYTE* at = block->data() + sizeof(h) + i * sizeof(RECT);
        // The block is a plain byte array, so each rectangle is copied out and back instead of
        // being accessed through a cast pointer.
        std::memcpy(&rect, at, sizeof(rect));
        POINT c[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
        MapPoints(c, 2);
        rect = {c[0].x, c[0].y, c[1].x, c[1].y};
        std::memcpy(at, &rect, sizeof(rect));
    }
    POINT b[2] = {{h.rcBound.left, h.rcBound.top}, {h.rcBound.right, h.rcBound.bottom}};
    MapPoints(b, 2);
    h.rcBound = {b[0].x, b[0].y, b[1].x, b[1].y};
    std::memcpy(block->data(), &h, sizeof(h));
    return true;
}

void CPDWmfPlayer::OnRegionDraw(const PDWmfRecord& r) {
    // The first parameter names the region in each of the four functions. Inverting needs no
    // brush, painting uses the selected one, and filling and framing name theirs in the second
    // parameter.
    const WORD f = r.GetFunction();
    std::vector<BYTE> block;
    if (!r.Has(6, 2) || !MappedRegion(r.UParam(0), &block)) {
        return;
    }
    const auto* region = reinterpret_cast<const RGNDATA*>(block.data());
    const auto bytes = static_cast<DWORD>(block.size());
    Attributes a;
    CollectColours(&a);
    if (f == kInvertRegion) {
        BuildInvertRgnObject(region, bytes, a.a, m_doc, m_target);
        return;
    }
    const DWORD brush = f == kPaintRegion ? m_state->brush : r.UParam(1);
    if ((f != kPaintRegion && !r.Has(8, 2)) || !CollectBrush(brush, &a)) {
        return;
    }
    if (f == kFrameRegion) {
        if (!r.Has(6, 8)) {
            return;
        }
        // Width and height of the frame are thicknesses, so they are mapped without the origins.
        const POINT frame = MapVector(r.Param(3), r.Param(2));
        BuildFrameRgnObject(region, bytes, frame.x, frame.y, a.a, m_doc, m_target);
    } else if (f == kFillRegion) {
        BuildFillRgnObject(region, bytes, a.a, m_doc, m_target);
    } else {
        BuildPaintRgnObject(region, bytes, a.a, m_doc, m_target);
    }
}

void CPDWmfPlayer::OnIntersectClip(const PDWmfRecord& r, const PDWmfRecord* next) {
    if (!r.Has(6, 8)) {
        return;
    }
    // Clipping that a null selection removes at once is never built.
    if (next && next->GetFunction() == kSelectClipRegion && next->GetBytes() == 8 && next->UParam(0) == 0) {
        // Such a selection has 8 bytes, the head and a single word of 0. The flag makes
        // OnSelectClipRegion pass over it, so neither record of the pair leaves an object.
        m_skipNextNullSelection = true;
        return;
    }
    // The stored order is bottom, right, top, left, so the highest parameters give the first
    // corner.
    POINT c[2] = {{r.Param(3), r.Param(2)}, {r.Param(1), r.Param(0)}};
    MapPoints(c, 2);
    AddIntersectClipObject(c[0].x, c[0].y, c[1].x, c[1].y, m_doc, m_target);
}

void CPDWmfPlayer::OnSelectClipRegion(const PDWmfRecord& r) {
    if (m_skipNextNullSelection) {
        m_skipNextNullSelection = false;
        return;
    }
    // Only the null selection is acted on here, and it takes the clipping away. A region object
    // becomes the clip in OnSelectObject.
    if (r.GetBytes() == 8 && r.UParam(0) == 0) {
        AddSelectClipRgnObject(RGN_COPY, nullptr, 0, m_doc, m_target);
    }
}

void CPDWmfPlayer::OnExcludeClip(const PDWmfRecord& r) {
    // One flag belongs to the current run and is cleared when the run ends; the other comes from
    // SetClipRunMode and stays.
    if (m_skipExclusions || m_skipAllExclusions || !r.Has(6, 8)) {
        return;
    }
    POINT c[2] = {{r.Param(3), r.Param(2)}, {r.Param(1), r.Param(0)}};
    MapPoints(c, 2);
    AddExcludeClipObject(c[0].x, c[0].y, c[1].x, c[1].y, m_doc, m_target);
}

// Bitmaps.

bool CPDWmfPlayer::ReadDib(const PDWmfRecord& r, DWORD offset, DWORD usage, std::vector<BYTE>* head,
                           std::vector<BYTE>* bits, bool defaultPalette) const {
    // Splits a bitmap in the record into a head with real colours and its pixel bytes. head and
    // bits are the caller's own copies. On false they may be partly filled and should not be used.
    if (!r.Has(offset, kWmfInfoHeader)) {
        return false;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, r.At(offset), kWmfInfoHeader);
    const DWORD available = r.GetBytes() - offset;
    DWORD bitsBytes = 0;
    // Once biSize is known not to exceed available, the subtractions further down cannot wrap
    // below 0.
    if (h.biSize < kWmfInfoHeader || h.biSize > available || !PDDibBitsBytes(h, &bitsBytes) || bitsBytes == 0) {
        return false;
    }
    DWORD block = 0;
    if (usage == DIB_PAL_COLORS) {
        // A table of 16-bit palette indexes follows the whole header; the bits follow it.
        DWORD tableBytes = 0;
        if (!PDDibColourTableBytes(h, &tableBytes) || h.biCompression == BI_BITFIELDS || tableBytes == 0) {
            return false;
        }
        // An index takes 2 bytes where a colour takes 4: for 16 colours the colour table would be
        // 64 bytes and the index table is 32.
        const DWORD indexBytes = tableBytes / 2;
        const DWORD handle = m_state->palette;
        const CPDMetaObjectEntry* palette = (handle & kPDStockHandleBit) ? nullptr : m_objects.Find(handle);
        std::vector<BYTE> stock;
        const std::vector<BYTE>* colours = palette && palette->kind == kPDMetaKindPalette ? &palette->record : nullptr;
        // The default palette stands in only if the caller allows it and that stock palette is the
        // one selected. Pattern brushes allow it; stretched bitmaps do not.
        if (!colours && defaultPalette && handle == (kPDStockHandleBit | DEFAULT_PALETTE)) {
            stock = WmfDefaultPalette();
            colours = &stock;
        }
        if (!colours || indexBytes > available - h.biSize ||
            !PDResolvePaletteIndexes(h, r.At(offset + h.biSize), indexBytes, colours->data(),
                                     static_cast<DWORD>(colours->size()), head)) {
            return false;
        }
        // Here and in the other branch, block is the distance from the start of the bitmap to its
        // pixels.
        block = h.biSize + indexBytes;
    } else if (usage == DIB_RGB_COLORS) {
        // Longer header forms keep a bit-field bitmap's masks among their own fields.
        if (!PDCompactDibHead(r.At(offset), available, head, &block)) {
            return false;
        }
    } else {
        // No other reading of the colour table is known here, so the bitmap is refused.
        return false;
    }
    if (bitsBytes > available - block) {
        return false;
    }
    bits->assign(r.At(offset + block), r.At(offset + block) + bitsBytes);
    return true;
}

namespace {

// Destination corners (x, y) and (x + w, y + h) mapped: corner, width and height.
RECT WmfMapBlit(const CPDWmfPlayer& p, int x, int y, int w, int h) {
    // Both corners are mapped instead of the size, so neighbouring blits share an edge after
    // rounding. At a factor of 1.44 units 0, 1 and 2 fall on 0, 1 and 3, giving widths of 1 and 2
    // without a gap. A negative size stays negative.
    const POINT a = p.MapPoint(POINT{x, y});
    const POINT b = p.MapPoint(POINT{x + w, y + h});
    return RECT{a.x, a.y, WmfClamp32(int64_t{b.x} - a.x), WmfClamp32(int64_t{b.y} - a.y)};
}

}  // namespace

void CPDWmfPlayer::OnPatBlt(const PDWmfRecord& r) {
    if (!r.Has(6, 12)) {
        return;
    }
    // The raster operation fills the first two words, so the height starts at Param(2), followed
    // by width, y and x.
    const RECT d = WmfMapBlit(*this, r.Param(5), r.Param(4), r.Param(3), r.Param(2));
    Attributes a;
    // Without a usable brush the call still goes ahead with the brush fields as Attributes starts
    // them.
    CollectBrush(m_state->brush, &a);
    PDBitmapCall c;
    c.x = d.left;
    c.y = d.top;
    c.width = d.right;
    c.height = d.bottom;
    c.background = m_state->backgroundColor;
    c.text = m_state->textColor;
    c.rop = r.Get<DWORD>(6);
    c.brushKind = a.a.brushKind;
    c.brush = a.a.brush;
    c.brushBytes = a.a.brushBytes;
    BuildBitmapObject(c, m_doc, m_target);
}

void CPDWmfPlayer::OnDibBitBlt(const PDWmfRecord& r) {
    if (!r.Has(6, 18)) {
        return;
    }
    const DWORD rop = r.Get<DWORD>(6);
    // Whether the record carries a bitmap is decided by the raster operation: one that does not
    // use a source has the short form.
    const bool withBitmap = RopUsesSource(RopIndex(rop));
    // Without a bitmap a reserved word stands before the destination.
    const DWORD dest = withBitmap ? 14 : 16;
    std::vector<BYTE> head, bits;
    // With a bitmap the destination takes bytes 14 to 21 and the DIB starts at 22. If the DIB
    // cannot be read, the call is still made, without header and bits.
    const bool dib = withBitmap && ReadDib(r, 22, DIB_RGB_COLORS, &head, &bits);
    const RECT d = WmfMapBlit(*this, r.Get<SHORT>(dest + 6), r.Get<SHORT>(dest + 4), r.Get<SHORT>(dest + 2),
                           r.Get<SHORT>(dest));
    Attributes a;
    CollectBrush(m_state->brush, &a);
    PDBitmapCall c;
    c.x = d.left;
    c.y = d.top;
    c.width = d.right;
    c.height = d.bottom;
    c.background = m_state->backgroundColor;
    c.text = m_state->textColor;
    c.rop = rop;
    c.brushKind = a.a.brushKind;
    c.brush = a.a.brush;
    c.brushBytes = a.a.brushBytes;
    c.srcX = r.Param(3);
    c.srcY = r.Param(2);
    if (dib) {
        // head and bits own this memory, so they have to outlive the call to the builder.
        c.header = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
        c.bits = bits.data();
        c.bitsBytes = static_cast<DWORD>(bits.size());
    }
    BuildBitmapObject(c, m_doc, m_target);
}

void CPDWmfPlayer::OnDibStretchBlt(const PDWmfRecord& r) {
    if (!r.Has(6, 20)) {
        return;
    }
    const DWORD rop = r.Get<DWORD>(6);
    const bool withBitmap = RopUsesSource(RopIndex(rop));
    // The form without a bitmap has a reserved word before the destination and no DIB.
    const DWORD dest = withBitmap ? 18 : 20;
    std::vector<BYTE> head, bits;
    // Four words for the source come before the destination here, two more than in OnDibBitBlt, so
    // the DIB starts at 26.
    const bool dib = withBitmap && ReadDib(r, 26, DIB_RGB_COLORS, &head, &bits);
    if (dib) {
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
        // In a monochrome bitmap the first colour, used for the 0 bits, is replaced by the current
        // text colour. The bytes of an entry are stored blue, green, red. The second entry stays
        // as the record has it.
        if (h->biBitCount == 1 && head.size() >= kWmfInfoHeader + 4) {
            const COLORREF t = m_state->textColor;
            head[kWmfInfoHeader] = GetBValue(t);
            head[kWmfInfoHeader + 1] = GetGValue(t);
            head[kWmfInfoHeader + 2] = GetRValue(t);
        }
    }
    const RECT d = WmfMapBlit(*this, r.Get<SHORT>(dest + 6), r.Get<SHORT>(dest + 4), r.Get<SHORT>(dest + 2),
                           r.Get<SHORT>(dest));
    Attributes a;
    CollectBrush(m_state->brush, &a);
    PDBitmapCall c;
    c.x = d.left;
    c.y = d.top;
    c.width = d.right;
    c.height = d.bottom;
    c.background = m_state->backgroundColor;
    c.text = m_state->textColor;
    c.rop = rop;
    c.brushKind = a.a.brushKind;
    c.brush = a.a.brush;
    c.brushBytes = a.a.brushBytes;
    // The source size comes before the source position, and y before x.
    c.srcHeight = r.Param(2);
    c.srcWidth = r.Param(3);
    c.srcY = r.Param(4);
    c.srcX = r.Param(5);
    if (dib) {
        c.header = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
        c.bits = bits.data();
        c.bitsBytes = static_cast<DWORD>(bits.size());
    }
    BuildStretchDibObject(c, m_doc, m_target);
}

void CPDWmfPlayer::OnStretchDib(const PDWmfRecord& r) {
    // 22 bytes reach up to byte 28, where the DIB starts: the raster operation, the colour usage,
    // four source words and four destination words.
    if (!r.Has(6, 22)) {
        return;
    }
    std::vector<BYTE> head, bits;
    // Palette indexes go through the selected palette; without one the record is skipped.
    if (!ReadDib(r, 28, r.UParam(2), &head, &bits)) {
        return;
    }
    // The usage word at Param(2) moves everything after it up by one, so the destination is
    // Param(7) to Param(10).
    const RECT d = WmfMapBlit(*this, r.Param(10), r.Param(9), r.Param(8), r.Param(7));
    Attributes a;
    CollectBrush(m_state->brush, &a);
    PDBitmapCall c;
    c.x = d.left;
    c.y = d.top;
    c.width = d.right;
    c.height = d.bottom;
    c.background = m_state->backgroundColor;
    c.text = m_state->textColor;
    c.rop = r.Get<DWORD>(6);
    c.brushKind = a.a.brushKind;
    c.brush = a.a.brush;
    c.brushBytes = a.a.brushBytes;
    // The source rectangle is in the bitmap's own pixels and is passed on without mapping.
    c.srcHeight = r.Param(3);
    c.srcWidth = r.Param(4);
    c.srcY = r.Param(5);
    c.srcX = r.Param(6);
    c.header = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
    c.bits = bits.data();
    c.bitsBytes = static_cast<DWORD>(bits.size());
    BuildStretchDibObject(c, m_doc, m_target);
}
