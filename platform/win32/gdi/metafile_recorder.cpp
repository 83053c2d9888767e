// Recording DCs: record building, bounds, the object table and the creation calls.
#include "metafile_recorder.h"

#include "blit.h"
#include "dib_format.h"
#include "font.h"
#include "font_face.h"
#include "stock_objects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <mutex>
#include <set>

namespace pd::gdi {
namespace {

// Turns drawing calls on a recording DC into enhanced metafile records and, at the end, into a
// finished metafile. A call builds its record in a RecordWriter, merges its device-pixel box into
// the recorder's bounds through AddBounds, and hands the record to AddRecord, which appends it to
// the recorder's byte buffer. Pens, brushes and fonts get an index from ObjectIndex, whose
// creation record has to be in the buffer before a record that uses the index. CreateEnhMetaFileA
// attaches the recorder to a new DC; CloseEnhMetaFile builds the header from the totals gathered
// there, joins it to the buffer and destroys the DC.
constexpr int kReferenceWidthMm = 508;   // a 1920 x 1080 screen at 96 pixels per inch
// 1080 pixels at 96 per inch are 11.25 inches, or 285.75 mm, rounded up.
constexpr int kReferenceHeightMm = 286;

// Stock objects need no creation record: the high bit marks the index as a stock number, so stock
// object 5 becomes 0x80000005. That bit also keeps a match from ever being 0, which leaves 0 free
// to mean "not a stock object".
uint32_t StockIndex(HGDIOBJ object) {
    for (int i = 0; i <= DC_PEN; ++i)
        if (GetStockObject(i) == object && object)
            return 0x80000000u | static_cast<uint32_t>(i);
    return 0;
}

// Writes the record that makes a player build the object under the given index. An object that
// cannot be looked up, or of another kind than pen, brush or font, writes nothing.
void WriteCreate(Dc& dc, HGDIOBJ object, uint32_t index) {
    auto o = LookupObject(object);
    if (!o)
        return;
    switch (o->kind) {
    case ObjectKind::Pen: {
        auto& p = static_cast<Pen&>(*o);
        if (p.extended) {
            // A pen of a DIB pattern carries its pattern in the record, after the style
            // entries, as a pattern brush does; the caller's pointer means nothing there.
            const bool patterned = p.pattern && p.pattern->pattern;
            RecordWriter w(EMR_EXTCREATEPEN);
            w.U32(index);
            // Remembers where the four placeholder words begin: offset and size of the bitmap
            // header, then offset and size of the pixels. PutDib fills them in once it knows where
            // the picture lands; without a pattern they stay 0.
            const size_t field = w.Size();
            w.U32(0).U32(0).U32(0).U32(0);
            w.U32(p.style).U32(static_cast<uint32_t>(p.width));
            if (patterned)
                w.U32(BS_DIBPATTERNPT).U32(DIB_RGB_COLORS).U32(0);
            else
                w.U32(p.brush_style).U32(p.color).U32(static_cast<uint32_t>(p.hatch));
            w.U32(static_cast<uint32_t>(p.user_style.size()));
            for (DWORD e : p.user_style)
                w.U32(e);
            if (patterned) {
                const auto& bitmap = p.pattern->pattern;
                auto temp = TemporaryDc(bitmap);
                PutDib(w, field, *temp, RECT{0, 0, bitmap->width, bitmap->height});
            }
            AddRecord(dc, w);
        } else {
            RecordWriter w(EMR_CREATEPEN);
            // The width is stored as a point, of which the x part carries the value; hence the
            // extra 0.
            w.U32(index).U32(p.style).I32(p.width).I32(0).U32(p.color);
            AddRecord(dc, w);
        }
        break;
    }
    case ObjectKind::Brush: {
        auto& b = static_cast<Brush&>(*o);
        if ((b.style == BS_PATTERN || b.style == BS_DIBPATTERNPT) && b.pattern) {
            RecordWriter w(EMR_CREATEDIBPATTERNBRUSHPT);
            w.U32(index).U32(DIB_RGB_COLORS);
            // The same four-word placeholder as for a patterned pen, patched by PutDib below.
            size_t field = w.Size();
            w.U32(0).U32(0).U32(0).U32(0);
            auto temp = TemporaryDc(b.pattern);
            PutDib(w, field, *temp, RECT{0, 0, b.pattern->width, b.pattern->height});
            AddRecord(dc, w);
        } else {
            RecordWriter w(EMR_CREATEBRUSHINDIRECT);
            w.U32(index).U32(b.style).U32(b.color).U32(static_cast<uint32_t>(b.hatch));
            AddRecord(dc, w);
        }
        break;
    }
    case ObjectKind::Font: {
        auto& f = static_cast<Font&>(*o);
        LOGFONTW lw{};
        GetFontObjectW(f, sizeof lw, &lw);
        RecordWriter w(EMR_EXTCREATEFONTINDIRECTW);
        w.U32(index).Bytes(&lw, sizeof lw);
        AddRecord(dc, w);
        break;
    }
    default: break;
    }
}

}  // namespace

// Null for an unknown handle as well as for a DC that does not record. The pointer is borrowed
// from the DC, so it must not be kept beyond the DC's life.
MetafileRecorder* RecorderOf(HDC hdc) {
    auto dc = GetDc(hdc);
    return dc ? dc->recorder.get() : nullptr;
}

void AddRecord(Dc& dc, RecordWriter& w) { AddRecord(*dc.recorder, w); }

void AddRecord(MetafileRecorder& recorder, RecordWriter& w) {
    // Padding comes before the size is taken, so that the length stored at byte 4 covers the
    // filler and a reader stepping by it lands on the next record.
    w.Pad();
    w.Patch(4, static_cast<uint32_t>(w.Size()));
    recorder.bytes.insert(recorder.bytes.end(), w.data.begin(), w.data.end());
    // This count leaves out the header, which CloseEnhMetaFile adds.
    ++recorder.records;
}

namespace {
// The mutex and the set below are allocated once and never freed, so a recorder destroyed during
// program exit still finds both alive.
std::mutex& RecordersLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<MetafileRecorder*>& Recorders() {
    static auto* all = new std::set<MetafileRecorder*>;
    return *all;
}
}  // namespace

// Entering the set is what lets RecordObjectDeleted reach this recorder; the destructor takes it
// out under the same lock, so the set holds no dangling pointers.
MetafileRecorder::MetafileRecorder() {
    std::lock_guard<std::mutex> guard(RecordersLock());
    Recorders().insert(this);
}

MetafileRecorder::~MetafileRecorder() {
    std::lock_guard<std::mutex> guard(RecordersLock());
    Recorders().erase(this);
}

// An object may have been used in several recordings at once, so the deletion is written to each
// recorder that knows the handle. Recorders that never used it get no record.
void RecordObjectDeleted(HGDIOBJ object) {
    std::lock_guard<std::mutex> guard(RecordersLock());
    for (MetafileRecorder* r : Recorders()) {
        auto it = r->handles.find(object);
        if (it == r->handles.end())
            continue;
        RecordWriter w(EMR_DELETEOBJECT);
        w.U32(it->second);
        AddRecord(*r, w);
        // The entry must go: if the system hands out the same handle value for a new object,
        // ObjectIndex would otherwise return the deleted object's index. The old index is not
        // reused, since next_handle just counts up.
        r->handles.erase(it);
    }
}

namespace {
// Device pixels a stroke reaches beyond its centre line.
int PenReach(const Dc& dc) {
    const Pen* pen = dc.s.pen.get();
    if (!pen || pen->LineStyle() == PS_NULL)
        return 0;
    // Geometric pens and plain ones scale with the transform; an extended cosmetic pen counts as
    // one pixel whatever its stored width.
    const double width = (pen->Geometric() || !pen->extended) ? pen->width * dc.LineScale() : 1;
    // The centre pixel is already in the bounds, so half of the remaining width is added, rounded
    // up: width 5 gives 2, width 4 gives ceil(1.5) = 2, and width 1 or 0 gives none.
    return width > 1 ? static_cast<int>(std::ceil((width - 1) / 2)) : 0;
}
}  // namespace

// Converts logical points to an inclusive device rectangle. With box set and two points, they are
// opposite corners whose right and bottom edges are exclusive; otherwise the points themselves are
// enclosed. With pen set, the result grows by the selected pen's reach. No points give the empty
// rectangle 0, 0, -1, -1.
RECT BoundsOf(Dc& dc, const POINT* pts, size_t count, bool box, bool pen) {
    RECT r{0, 0, -1, -1};
    auto add = [&r](POINT p) {
        // Right below left marks the rectangle as still empty. The first point replaces it
        // entirely, so that the 0 and -1 of the marker do not leak into the minimum and maximum.
        if (r.right < r.left)
            r = RECT{p.x, p.y, p.x, p.y};
        r = RECT{std::min(r.left, p.x), std::min(r.top, p.y), std::max(r.right, p.x), std::max(r.bottom, p.y)};
    };
    if (box && count == 2) {
        // All four corners: a turned world transform moves each one elsewhere.
        add(dc.ToDevice(pts[0].x, pts[0].y));
        add(dc.ToDevice(pts[1].x, pts[0].y));
        add(dc.ToDevice(pts[1].x, pts[1].y));
        add(dc.ToDevice(pts[0].x, pts[1].y));
        // Makes the exclusive edge inclusive: a box from 10 to 20 covers pixels 10 to 19. A box of
        // no width is left alone, because shrinking it would turn it into the empty marker.
        if (r.right > r.left)
            --r.right;
        if (r.bottom > r.top)
            --r.bottom;
    } else {
        for (size_t i = 0; i < count; ++i)
            add(dc.ToDevice(pts[i].x, pts[i].y));
    }
    // An empty rectangle is not widened, since growing the marker by the pen would make it look
    // like a real area around the origin.
    if (pen && r.right >= r.left) {
        const int m = PenReach(dc);
        r = RECT{r.left - m, r.top - m, r.right + m, r.bottom + m};
    }
    return r;
}

// Merges a rectangle from BoundsOf or TextBounds into the bounds of the whole picture. Empty ones
// are ignored, and the first real one is taken over as it stands.
void AddBounds(Dc& dc, const RECT& r) {
    if (r.right < r.left)
        return;
    RECT& b = dc.recorder->bounds;
    if (b.right < b.left)
        b = r;
    else
        b = RECT{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right), std::max(b.bottom, r.bottom)};
}

// Gives the index by which records refer to an object. The first use of a non-stock object appends
// its creation record at once, so call this before adding the record that uses the index.
uint32_t ObjectIndex(Dc& dc, HGDIOBJ object) {
    if (uint32_t stock = StockIndex(object))
        return stock;
    auto& handles = dc.recorder->handles;
    auto it = handles.find(object);
    if (it != handles.end())
        return it->second;
    uint32_t index = dc.recorder->next_handle++;
    // Later uses find this entry and write no second creation record, until RecordObjectDeleted
    // removes it.
    handles.emplace(object, index);
    WriteCreate(dc, object, index);
    return index;
}

// Other kinds of object, such as bitmaps and regions, are passed over without a record.
void RecordSelect(Dc& dc, HGDIOBJ object) {
    auto o = LookupObject(object);
    if (!o || (o->kind != ObjectKind::Pen && o->kind != ObjectKind::Brush && o->kind != ObjectKind::Font))
        return;
    // May append a creation record, which is why it runs before the select record is added.
    uint32_t index = ObjectIndex(dc, object);
    RecordWriter w(EMR_SELECTOBJECT);
    w.U32(index);
    AddRecord(dc, w);
}

// Appends the device rectangle r of the source as a 32-bit DIB and patches its offsets and sizes
// into the four words at field. The caller must have written those words, and the rest of the
// record's fixed part, beforehand, because the picture goes at the current end.
void PutDib(RecordWriter& w, size_t field, Dc& source, const RECT& r) {
    const int width = r.right - r.left, height = r.bottom - r.top;
    auto bitmap = MakeBitmap(std::max(width, 0), std::max(height, 0), 32, true, true);
    // An empty rectangle or a failed allocation leaves the four words at 0, which reads as a
    // record without a picture.
    if (!bitmap || width <= 0 || height <= 0)
        return;
    auto temp = TemporaryDc(bitmap);
    StretchBltImpl(*temp, BlitArea{0, 0, width, height, r.left, r.top, width, height}, &source, SRCCOPY, nullptr, 0, 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    // Multiplied as size_t, so the product of stride and height is not formed in int.
    h.biSizeImage = static_cast<DWORD>(size_t(bitmap->stride) * height);
    // Offsets count from the start of the record, head included, so each is read just before its
    // part is appended.
    uint32_t off_bmi = static_cast<uint32_t>(w.Size());
    w.Bytes(&h, sizeof h);
    uint32_t off_bits = static_cast<uint32_t>(w.Size());
    w.Bytes(bitmap->Bits(), h.biSizeImage);
    w.Patch(field, off_bmi);
    w.Patch(field + 4, sizeof h);
    w.Patch(field + 8, off_bits);
    w.Patch(field + 12, h.biSizeImage);
}

// For records made of plain 32-bit words. On a DC that does not record it does nothing, so callers
// need not test first.
void RecordFields(HDC hdc, DWORD type, std::initializer_list<uint32_t> fields) {
    auto dc = GetDc(hdc);
    if (!dc || !dc->recorder)
        return;
    RecordWriter w(type);
    for (uint32_t v : fields)
        w.U32(v);
    AddRecord(*dc, w);
}

}  // namespace pd::gdi

using namespace pd::gdi;

extern "C" {

HDC WINAPI CreateEnhMetaFileA(HDC reference, LPCSTR file, const RECT* frame, LPCSTR description) {
    // The reference DC is merely checked for validity; the device size in the header comes from
    // fixed values.
    if (reference && !GetDc(reference)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HDC hdc = NewDeviceContext(DcType::Metafile);
    auto dc = GetDc(hdc);
    dc->recorder = std::make_shared<MetafileRecorder>();
    // The name is just stored here. The file is opened in CloseEnhMetaFile, so a bad path shows up
    // there.
    if (file)
        dc->recorder->file = file;
    // An empty or inverted frame counts as none, and the closing call then derives the frame from
    // the bounds.
    if (frame && frame->right > frame->left && frame->bottom > frame->top) {
        dc->recorder->frame = *frame;
        dc->recorder->has_frame = true;
    }
    if (description) {
        // Two strings, each ending in a zero, the second followed by another zero.
        const char* p = description;
        // Stops early at an empty string, so that a description with one part is not read past its
        // end. The strings "App" and "Pic" become A p p 0 P i c 0 0, nine units in all.
        for (int part = 0; part < 2 && *p; ++part) {
            size_t n = std::strlen(p);
            // Each byte is widened to one 16-bit unit. Going through unsigned char keeps bytes
            // from 0x80 up from being sign-extended where char is signed.
            for (size_t i = 0; i < n; ++i)
                dc->recorder->description.push_back(static_cast<unsigned char>(p[i]));
            dc->recorder->description.push_back(0);
            p += n + 1;
        }
        dc->recorder->description.push_back(0);
    }
    return hdc;
}

// Ends the recording and returns the metafile. Once the handle has passed the first check, the DC
// is destroyed on both success and failure, so the caller must not use it again.
HENHMETAFILE WINAPI CloseEnhMetaFile(HDC hdc) {
    auto dc = GetDc(hdc);
    if (!dc || !dc->recorder) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    MetafileRecorder& rec = *dc->recorder;
    RecordWriter eof(EMR_EOF);
    // The last word repeats the record's own length: 8 bytes of head and three words make 20. A
    // reader can use it to find this record from the end of the file.
    eof.U32(0).U32(16).U32(20);
    AddRecord(*dc, eof);
    ENHMETAHEADER h{};
    h.iType = EMR_HEADER;
    h.dSignature = ENHMETA_SIGNATURE;
    h.nVersion = 0x10000;
    h.szlDevice = SIZEL{kScreenWidth, kScreenHeight};
    h.szlMillimeters = SIZEL{kReferenceWidthMm, kReferenceHeightMm};
    h.szlMicrometers = SIZEL{kReferenceWidthMm * 1000, kReferenceHeightMm * 1000};
    // Any inverted bounds are written in the one standard empty form.
    h.rclBounds = rec.bounds.right < rec.bounds.left ? RECT{0, 0, -1, -1} : rec.bounds;
    if (rec.has_frame) {
        h.rclFrame = rec.frame;
    } else {
        // Bounds are inclusive device pixels; the frame is in hundredths of a millimetre.
        // In floating point: far-off drawing overflows the product in int.
        auto to_mm = [](LONG px, int mm, int pixels) {
            // At 1920 pixels for 508 mm, pixel 960 gives 960 * 508 * 100 / 1920 = 25400, which is
            // 254 mm.
            const double v = std::round(static_cast<double>(px) * mm * 100.0 / pixels);
            using Limits = std::numeric_limits<LONG>;
            // The clamp has to come before the cast, as converting a double outside the range of
            // LONG is undefined.
            return static_cast<LONG>(std::clamp(v, double(Limits::min()), double(Limits::max())));
        };
        auto mm_x = [&](LONG px) { return to_mm(px, kReferenceWidthMm, kScreenWidth); };
        auto mm_y = [&](LONG px) { return to_mm(px, kReferenceHeightMm, kScreenHeight); };
        h.rclFrame = RECT{mm_x(h.rclBounds.left), mm_y(h.rclBounds.top), mm_x(h.rclBounds.right), mm_y(h.rclBounds.bottom)};
    }
    std::vector<uint8_t> desc(rec.description.size() * 2);
    if (!desc.empty())  // a metafile without a description has no bytes to copy
        std::memcpy(desc.data(), rec.description.data(), desc.size());
    // Records start on four-byte boundaries, so nine units, 18 bytes, are filled up to 20. The
    // count in nDescription stays at nine.
    while (desc.size() % 4)
        desc.push_back(0);
    h.nDescription = static_cast<DWORD>(rec.description.size());
    h.offDescription = rec.description.empty() ? 0 : sizeof h;
    // The header record includes the description, so the first recorded record begins at nSize.
    h.nSize = static_cast<DWORD>(sizeof h + desc.size());
    // The header counts as a record too.
    h.nRecords = rec.records + 1;
    // The field has 16 bits, so a larger count is capped instead of wrapping round.
    h.nHandles = static_cast<WORD>(std::min<uint32_t>(rec.next_handle, 0xFFFF));
    h.nBytes = static_cast<DWORD>(h.nSize + rec.bytes.size());
    auto emf = std::make_shared<EnhMetaFile>();
    emf->bytes.resize(sizeof h);
    std::memcpy(emf->bytes.data(), &h, sizeof h);
    emf->bytes.insert(emf->bytes.end(), desc.begin(), desc.end());
    emf->bytes.insert(emf->bytes.end(), rec.bytes.begin(), rec.bytes.end());
    if (!rec.file.empty()) {
        FILE* f = std::fopen(rec.file.c_str(), "wb");
        bool ok = f && std::fwrite(emf->bytes.data(), 1, emf->bytes.size(), f) == emf->bytes.size();
        // Closing can fail while buffered data is flushed, so its result counts as well. It stands
        // first in the expression so that the file is closed even after a short write.
        if (f)
            ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            // The DC goes first, so that deleting it cannot replace the error code set next. The
            // metafile was never registered and is freed with its last pointer.
            DeleteDC(hdc);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    DeleteDC(hdc);
    return reinterpret_cast<HENHMETAFILE>(RegisterObject(emf));
}

BOOL WINAPI GdiComment(HDC hdc, UINT size, const BYTE* data) {
    auto dc = GetDc(hdc);
    // A null pointer is accepted when the size is 0. The upper limit keeps the padded record
    // length well within 32 bits.
    if (!dc || (size && !data) || size > (1u << 30))
        return FALSE;
    if (!dc->recorder)
        return TRUE;  // comments mean nothing to other DCs
    RecordWriter w(EMR_GDICOMMENT);
    // Holds the caller's exact size; the padding from AddRecord is not part of it.
    w.U32(size);
    if (size)
        w.Bytes(data, size);
    AddRecord(*dc, w);
    return TRUE;
}

}  // extern "C"

namespace pd::gdi {
namespace {

// The common gate of the recording functions below: null for a bad handle or a DC without a
// recorder, on which they return false without writing anything.
std::shared_ptr<Dc> Recording(HDC hdc) {
    auto dc = GetDc(hdc);
    return dc && dc->recorder ? dc : nullptr;
}

}  // namespace

bool RecordPoly(HDC hdc, DWORD type, const POINT* pts, size_t count) {
    auto dc = Recording(hdc);
    if (!dc)
        return false;
    // The points are stored in logical units, while the bounds are in device pixels and include
    // the pen's reach.
    const RECT bounds = BoundsOf(*dc, pts, count, false, true);
    RecordWriter w(type);
    w.Rect(bounds).U32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
        w.Point(pts[i]);
    AddBounds(*dc, bounds);
    AddRecord(*dc, w);
    return true;
}

bool RecordLineTo(HDC hdc, int x, int y) {
    auto dc = Recording(hdc);
    if (!dc)
        return false;
    // The record holds just the end point, but the line starts at the current position, which must
    // count in the bounds. So this has to run before the caller moves the current position.
    POINT ends[2] = {dc->s.current, POINT{x, y}};
    RecordWriter w(EMR_LINETO);
    w.Point(ends[1]);
    AddBounds(*dc, BoundsOf(*dc, ends, 2, false, true));
    AddRecord(*dc, w);
    return true;
}

bool RecordPolyPoly(HDC hdc, DWORD type, const POINT* pts, const DWORD* counts, size_t polys) {
    auto dc = Recording(hdc);
    if (!dc)
        return false;
    size_t total = 0;
    // The points of all figures lie one after another in pts: counts of 3 and 4 mean seven points,
    // which are stored as a single run after the counts.
    for (size_t i = 0; i < polys; ++i)
        total += counts[i];
    const RECT bounds = BoundsOf(*dc, pts, total, false, true);
    RecordWriter w(type);
    w.Rect(bounds).U32(static_cast<uint32_t>(polys)).U32(static_cast<uint32_t>(total));
    for (size_t i = 0; i < polys; ++i)
        w.U32(counts[i]);
    for (size_t i = 0; i < total; ++i)
        w.Point(pts[i]);
    AddBounds(*dc, bounds);
    AddRecord(*dc, w);
    return true;
}

bool RecordPolyDraw(HDC hdc, const POINT* pts, const BYTE* types, size_t count) {
    auto dc = Recording(hdc);
    if (!dc)
        return false;
    const RECT bounds = BoundsOf(*dc, pts, count, false, true);
    RecordWriter w(EMR_POLYDRAW);
    w.Rect(bounds).U32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
        w.Point(pts[i]);
    // One type byte per point follows the points, so a count that is not a multiple of four needs
    // filler.
    w.Bytes(types, count).Pad();
    AddBounds(*dc, bounds);
    AddRecord(*dc, w);
    return true;
}

bool RecordShape(HDC hdc, DWORD type, const RECT& box, const std::vector<POINT>& extra) {
    auto dc = Recording(hdc);
    if (!dc)
        return false;
    RecordWriter w(type);
    w.Rect(box);
    // Extra points a shape needs beyond its box follow it in logical units and do not affect the
    // bounds.
    for (const POINT& p : extra)
        w.Point(p);
    // The record has no bounds field, so these go to the picture's bounds alone. The box is
    // exclusive at right and bottom, and the pen's reach is added after that edge is trimmed.
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    AddBounds(*dc, BoundsOf(*dc, corners, 2, true, true));
    AddRecord(*dc, w);
    return true;
}

bool RecordRegion(HDC hdc, DWORD type, HRGN region, HBRUSH brush, int width, int height) {
    auto dc = Recording(hdc);
    if (!dc)
        return false;
    RECT box{};
    GetRgnBox(region, &box);
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    const RECT bounds = BoundsOf(*dc, corners, 2, true, false);
    // The brush's creation record, when first used, goes before this one.
    uint32_t brush_index = (type == EMR_FILLRGN || type == EMR_FRAMERGN) ? ObjectIndex(*dc, brush) : 0;
    RecordWriter w(type);
    w.Rect(bounds);
    // With no buffer the call returns the size needed; the second call below fills a buffer of
    // that size.
    DWORD size = GetRegionData(region, 0, nullptr);
    w.U32(size);
    // The order is fixed by the record type: data size, brush index, then the frame's width and
    // height, then the region data. Types without a brush go straight from the size to the data.
    if (type == EMR_FILLRGN || type == EMR_FRAMERGN)
        w.U32(brush_index);
    if (type == EMR_FRAMERGN)
        w.I32(width).I32(height);
    std::vector<uint8_t> data(size);
    if (size)
        GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data()));
    w.Bytes(data.data(), data.size());
    AddBounds(*dc, bounds);
    AddRecord(*dc, w);
    return true;
}

bool RecordPathCall(HDC hdc, DWORD type) {
    auto dc = Recording(hdc);
    if (!dc)
        return false;
    RecordWriter w(type);
    // These three record types have a bounds field; the other path calls consist of the head
    // alone.
    if (type == EMR_FILLPATH || type == EMR_STROKEPATH || type == EMR_STROKEANDFILLPATH)
        w.Rect(RECT{0, 0, -1, -1});
    AddRecord(*dc, w);
    return true;
}

namespace {
// Device bounds of a line of text: its box turned with the baseline.
RECT TextBounds(HDC hdc, Dc& dc, int x, int y, const SIZE& extent) {
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    const bool update_cp = dc.s.text_align & TA_UPDATECP;
    // With TA_UPDATECP the text starts at the current position, and x and y are ignored.
    double ox = update_cp ? dc.s.current.x : x, oy = update_cp ? dc.s.current.y : y;
    dc.LpToDp(ox, oy);
    const double width = extent.cx * std::fabs(dc.ScaleX());
    const double ascent = tm.tmAscent * std::fabs(dc.ScaleY()), descent = tm.tmDescent * std::fabs(dc.ScaleY());
    const UINT align = dc.s.text_align;
    // TA_CENTER contains the bit of TA_RIGHT, so it is compared as a whole and first; testing
    // single bits would take centred text for right-aligned. A centred width of 100 starts at -50.
    const double left = (align & TA_CENTER) == TA_CENTER ? -width / 2 : (align & TA_RIGHT) ? -width : 0;
    // TA_BASELINE likewise contains the TA_BOTTOM bit. With ascent 12 and descent 4, the top lies
    // at -12 for baseline, -16 for bottom and 0 for top alignment.
    const double top = (align & TA_BASELINE) == TA_BASELINE ? -ascent : (align & TA_BOTTOM) ? -ascent - descent : 0;
    const TextFrame t = TextFrameOf(dc);
    RECT r{0, 0, -1, -1};
    // u runs along the baseline and v across it. The four corners are turned into device pixels
    // one by one, and the result is the upright box around them.
    const double us[2] = {left, left + width}, vs[2] = {top, top + ascent + descent};
    for (double u : us)
        for (double v : vs) {
            const LONG px = static_cast<LONG>(RoundToInt(ox + t.bx * u + t.nx * v));
            const LONG py = static_cast<LONG>(RoundToInt(oy + t.by * u + t.ny * v));
            r = r.right < r.left ? RECT{px, py, px, py}
                                 : RECT{std::min(r.left, px), std::min(r.top, py), std::max(r.right, px), std::max(r.bottom, py)};
        }
    if (r.right > r.left)
        --r.right;
    if (r.bottom > r.top)
        --r.bottom;
    return r;
}
}  // namespace

bool RecordText(HDC hdc, int x, int y, UINT options, const RECT* rect, const std::u32string& text, const INT* dx) {
    auto dc = Recording(hdc);
    if (!dc)
        return false;
    std::u16string s;
    for (char32_t c : text) {
        // Characters above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (c >= 0x10000) {
            s.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            s.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            s.push_back(static_cast<char16_t>(c));
        }
    }
    SIZE extent{};
    GetTextExtentPoint32W(hdc, s.data(), static_cast<int>(s.size()), &extent);
    const RECT bounds = TextBounds(hdc, *dc, x, y, extent);
    RecordWriter w(EMR_EXTTEXTOUTW);
    constexpr uint32_t kFixed = 76;  // head, bounds, mode, scales and the text description
    const uint32_t chars = static_cast<uint32_t>(s.size());
    const uint32_t off_string = kFixed;
    // Must agree with the padding written after the string: five characters take 10 bytes, rounded
    // up to 12, so the advances start at 76 + 12 = 88.
    const uint32_t off_dx = off_string + ((chars * 2 + 3) & ~3u);
    // Compatible mode stores how page units become hundredths of a millimetre; advanced mode 0.
    float scales[2] = {0, 0};
    if (dc->s.graphics_mode != GM_ADVANCED) {
        // At a scale of 1 and a width of 1920 pixels this is 508 * 100 / 1920, about 26.46
        // hundredths of a millimetre per unit.
        scales[0] = static_cast<float>(std::fabs(dc->ScaleX()) * kReferenceWidthMm * 100.0 / kScreenWidth);
        scales[1] = static_cast<float>(std::fabs(dc->ScaleY()) * kReferenceHeightMm * 100.0 / kScreenHeight);
    }
    w.Rect(bounds).U32(static_cast<uint32_t>(dc->s.graphics_mode)).Bytes(scales, sizeof scales);
    w.I32(x).I32(y).U32(chars).U32(off_string).U32(options).Rect(rect ? *rect : RECT{0, 0, -1, -1}).U32(off_dx);
    w.Bytes(s.data(), s.size() * 2).Pad();
    // Advances are always stored so that the picture keeps its layout on any reader.
    std::vector<INT> advances(chars);
    // dx has one entry per character of text, but the record needs one per UTF-16 unit. The counts
    // are equal only when no surrogate pairs were made; otherwise, or without dx, the advances are
    // measured.
    if (dx && chars == text.size()) {
        std::copy(dx, dx + chars, advances.begin());
    } else {
        std::vector<INT> partial(chars);
        INT fit = 0;
        GetTextExtentExPointW(hdc, s.data(), static_cast<int>(chars), -1, &fit, partial.data(), &extent);
        // The measured widths are running totals, so neighbours are subtracted: 7, 15, 20 become
        // advances of 7, 8 and 5.
        for (uint32_t i = 0; i < chars; ++i)
            advances[i] = partial[i] - (i ? partial[i - 1] : 0);
    }
    w.Bytes(advances.data(), advances.size() * 4);
    AddBounds(*dc, bounds);
    AddRecord(*dc, w);
    return true;
}

bool RecordBlit(HDC hdc, DWORD type, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy, DWORD rop) {
    auto dc = Recording(hdc);
    if (!dc)
        return false;
    // A missing source and a source handle that cannot be resolved are treated alike: the record
    // then carries no picture.
    auto source = src ? GetDc(src) : nullptr;
    if (!source)
        type = EMR_BITBLT;  // pattern-only codes
    RECT r{0, 0, 0, 0};
    if (source) {
        POINT a = source->ToDevice(sx, sy), b = source->ToDevice(AddClamped(sx, scx), AddClamped(sy, scy));
        // A negative extent or a mirrored transform swaps the corners, so they are put in order
        // for PutDib, which stores nothing for a width or height below 1. A start of 10 and an
        // extent of -4 give 6 to 10.
        r = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        if (type == EMR_BITBLT)
            type = EMR_STRETCHBLT;  // the stored pixels play back scaled to the logical extent
    }
    POINT corners[2] = {{x, y}, {AddClamped(x, cx), AddClamped(y, cy)}};
    const RECT bounds = BoundsOf(*dc, corners, 2, true, false);
    RecordWriter w(type);
    // The source origin is 0, 0 and the transform below is the identity, because the stored
    // picture holds just the source rectangle, already in device pixels.
    w.Rect(bounds).I32(x).I32(y).I32(cx).I32(cy).U32(rop).I32(0).I32(0);
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    w.Bytes(identity, sizeof identity);
    w.U32(source ? source->s.bk_color : 0).U32(DIB_RGB_COLORS);
    size_t field = w.Size();
    w.U32(0).U32(0).U32(0).U32(0);
    // The plain blit record ends before the source extents; the other types have them, here in
    // pixels of the stored picture.
    if (type != EMR_BITBLT)
        w.I32(r.right - r.left).I32(r.bottom - r.top);
    if (source)
        PutDib(w, field, *source, r);
    AddBounds(*dc, bounds);
    AddRecord(*dc, w);
    return true;
}

bool RecordDibBlit(HDC hdc, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                   const BITMAPINFO* info, UINT usage, DWORD rop) {
    auto dc = Recording(hdc);
    if (!dc)
        return false;
    DibLayout l;
    // Bits whose layout cannot be read leave no record, yet the result is true, since the DC is a
    // recording one.
    if (!ReadDibLayout(info, usage, dc.get(), l))
        return true;
    POINT corners[2] = {{x, y}, {AddClamped(x, cx), AddClamped(y, cy)}};
    const RECT bounds = BoundsOf(*dc, corners, 2, true, false);
    RecordWriter w(EMR_STRETCHDIBITS);
    w.Rect(bounds).I32(x).I32(y).I32(sx).I32(sy).I32(scx).I32(scy);
    // 8 bytes of head, 16 of bounds, 24 for positions and source size, 16 for offsets and sizes, 8
    // for usage and raster code, and 8 for the target size.
    const uint32_t off_bmi = 80;
    // Covers the header, colour table and any three masks. With 256 colours that is 40 + 1024 =
    // 1064, so the pixels start at 80 + 1064 = 1144.
    const uint32_t cb_bmi = static_cast<uint32_t>(sizeof(BITMAPINFOHEADER) + l.colors.size() * sizeof(RGBQUAD) +
                                                  (l.compression == BI_BITFIELDS ? 12 : 0));
    const uint32_t cb_bits = static_cast<uint32_t>(size_t(l.stride) * l.height);
    w.U32(off_bmi).U32(cb_bmi).U32(off_bmi + cb_bmi).U32(cb_bits).U32(DIB_RGB_COLORS).U32(rop).I32(cx).I32(cy);
    BITMAPINFOHEADER h = info->bmiHeader;
    // Only the basic header is copied, even from a longer one, so its size field must say so or a
    // reader would look for the colours too far on.
    h.biSize = sizeof h;
    w.Bytes(&h, sizeof h);
    // The masks come between header and colour table, and cb_bmi has counted them under the same
    // condition.
    if (l.compression == BI_BITFIELDS)
        w.Bytes(l.masks, 12);
    w.Bytes(l.colors.data(), l.colors.size() * sizeof(RGBQUAD));
    w.Bytes(bits, cb_bits);
    AddBounds(*dc, bounds);
    AddRecord(*dc, w);
    return true;
}

void RecordClipRegion(HDC hdc, HRGN region, int mode) {
    auto dc = Recording(hdc);
    if (!dc)
        return;
    RecordWriter w(EMR_EXTSELECTCLIPRGN);
    if (!region) {
        // A null region is stored as a size of 0 with the mode and no data.
        w.U32(0).U32(static_cast<uint32_t>(mode));
    } else {
        DWORD size = GetRegionData(region, 0, nullptr);
        std::vector<uint8_t> data(size);
        GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data()));
        w.U32(size).U32(static_cast<uint32_t>(mode)).Bytes(data.data(), data.size());
    }
    AddRecord(*dc, w);
}

namespace {


// A one-bit DIB of a whole mask bitmap (rows bottom-up, black and white table).
void PutMask(RecordWriter& w, size_t field, const Bitmap& mask) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = mask.width;
    h.biHeight = mask.height;
    h.biPlanes = 1;
    h.biBitCount = 1;
    // Rows are filled up to four bytes, so a mask 10 pixels wide has a stride of 4.
    const int stride = DibStride(mask.width, 1);
    h.biSizeImage = static_cast<DWORD>(size_t(stride) * mask.height);
    const uint32_t off_bmi = static_cast<uint32_t>(w.Size());
    w.Bytes(&h, sizeof h);
    const RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    w.Bytes(table, sizeof table);
    const uint32_t off_bits = static_cast<uint32_t>(w.Size());
    std::vector<uint8_t> row(size_t(stride), 0);
    // A positive height in the header means bottom row first, so the rows are written from the
    // last to the first.
    for (int y = mask.height - 1; y >= 0; --y) {
        // The buffer is shared by all rows, and bits are merely switched on below, so the previous
        // row must be cleared.
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < mask.width; ++x)
            if (RawPixel(mask, x, y))
                row[size_t(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        w.Bytes(row.data(), row.size());
    }
    w.Patch(field, off_bmi);
    w.Patch(field + 4, sizeof h + sizeof table);
    w.Patch(field + 8, off_bits);
    w.Patch(field + 12, h.biSizeImage);
}

// The source and mask part of a masked blit record: the source's world transform, background
// colour and a DIB of its device rectangle (the record's source origin is then 0, 0), the
// mask's origin and its whole bitmap, then the pictures.
void PutSourceAndMask(RecordWriter& w, Dc& source, const RECT& r, const Bitmap* mask, int mx, int my) {
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    w.Bytes(identity, sizeof identity);
    w.U32(source.s.bk_color).U32(DIB_RGB_COLORS);
    // Both groups of placeholder words belong to the fixed part, so they are written before either
    // picture. Without a mask its words and origin stay 0.
    const size_t src_field = w.Size();
    w.U32(0).U32(0).U32(0).U32(0);
    w.I32(mask ? mx : 0).I32(mask ? my : 0).U32(DIB_RGB_COLORS);
    const size_t mask_field = w.Size();
    w.U32(0).U32(0).U32(0).U32(0);
    PutDib(w, src_field, source, r);
    if (mask)
        PutMask(w, mask_field, *mask);
}

// The source's logical rectangle in device pixels, with its corners put in order so that width and
// height are not negative. The far corner is added with clamping, so huge extents do not wrap.
RECT SourceRect(Dc& source, int sx, int sy, int cx, int cy) {
    POINT a = source.ToDevice(sx, sy), b = source.ToDevice(AddClamped(sx, cx), AddClamped(sy, cy));
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

bool RecordMaskBlt(HDC hdc, int x, int y, int cx, int cy, HDC src, int sx, int sy, const Bitmap* mask, int mx, int my,
                   DWORD rop) {
    auto dc = Recording(hdc);
    auto source = src ? GetDc(src) : nullptr;
    // Unlike RecordBlit, this needs a source: without one it returns false and nothing is
    // recorded, even on a recording DC.
    if (!dc || !source)
        return false;
    POINT corners[2] = {{x, y}, {AddClamped(x, cx), AddClamped(y, cy)}};
    const RECT bounds = BoundsOf(*dc, corners, 2, true, false);
    // The mask origin is passed on unchanged, as the mask is stored whole, while the source is cut
    // down to this rectangle.
    const RECT r = SourceRect(*source, sx, sy, cx, cy);
    RecordWriter w(EMR_MASKBLT);
    w.Rect(bounds).I32(x).I32(y).I32(cx).I32(cy).U32(rop).I32(0).I32(0);
    PutSourceAndMask(w, *source, r, mask, mx, my);
    AddBounds(*dc, bounds);
    AddRecord(*dc, w);
    return true;
}

bool RecordPlgBlt(HDC hdc, const POINT* pts, HDC src, int sx, int sy, int cx, int cy, const Bitmap* mask, int mx, int my) {
    auto dc = Recording(hdc);
    auto source = src ? GetDc(src) : nullptr;
    if (!dc || !source)
        return false;
    // The fourth corner closes the parallelogram.
    const POINT corners[4] = {pts[0], pts[1], pts[2], POINT{pts[1].x + pts[2].x - pts[0].x, pts[1].y + pts[2].y - pts[0].y}};
    const RECT bounds = BoundsOf(*dc, corners, 4);
    const RECT r = SourceRect(*source, sx, sy, cx, cy);
    RecordWriter w(EMR_PLGBLT);
    w.Rect(bounds).Point(pts[0]).Point(pts[1]).Point(pts[2]);
    // The source position is 0, 0 with the size of the stored picture, not the caller's sx, sy, cx
    // and cy, which PutSourceAndMask has no place for.
    w.I32(0).I32(0).I32(r.right - r.left).I32(r.bottom - r.top);
    PutSourceAndMask(w, *source, r, mask, mx, my);
    AddBounds(*dc, bounds);
    AddRecord(*dc, w);
    return true;
}

bool RecordAngleArc(HDC hdc, int x, int y, DWORD radius, FLOAT start, FLOAT sweep) {
    auto dc = Recording(hdc);
    if (!dc)
        return false;
    const LONG r = static_cast<LONG>(radius);
    // The call also draws a line from the current position to the start of the arc, so that point
    // belongs to the bounds. The arc counts as its full circle whatever the sweep: centre (100,
    // 50) and radius 20 give (80, 30) and (120, 70).
    const POINT reach[3] = {dc->s.current, POINT{x - r, y - r}, POINT{x + r, y + r}};
    const RECT bounds = BoundsOf(*dc, reach, 3, false, true);
    RecordWriter w(EMR_ANGLEARC);  // the record holds no bounds of its own
    w.Point(POINT{x, y}).U32(radius).Bytes(&start, 4).Bytes(&sweep, 4);
    AddBounds(*dc, bounds);
    AddRecord(*dc, w);
    return true;
}

}  // namespace pd::gdi
