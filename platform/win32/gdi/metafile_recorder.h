// Enhanced-metafile recording: DCs that turn GDI calls into EMF records.
#pragma once

#include "dc.h"
#include "win32/gdi_metafile.h"

#include <cstring>
#include <map>
#include <string>

namespace pd::gdi {

struct EnhMetaFile : Object {
    static constexpr ObjectKind kKind = ObjectKind::EnhMetaFile;
    EnhMetaFile() : Object(kKind) {}
    std::vector<uint8_t> bytes;  // header record first, EOF record last
};

struct MetafileRecorder {
    MetafileRecorder();
    ~MetafileRecorder();
    MetafileRecorder(const MetafileRecorder&) = delete;
    MetafileRecorder& operator=(const MetafileRecorder&) = delete;
    std::vector<uint8_t> bytes;  // records after the header
    uint32_t records = 0;
    RECT bounds{0, 0, -1, -1};
    std::map<HGDIOBJ, uint32_t> handles;
    uint32_t next_handle = 1;
    RECT frame{0, 0, 0, 0};
    bool has_frame = false;
    std::string file;
    std::u16string description;
};

// Builds one record; the size field is set when it is added.
class RecordWriter {
public:
    explicit RecordWriter(DWORD type) { U32(type), U32(0); }
    RecordWriter& U32(uint32_t v) { return Bytes(&v, 4); }
    RecordWriter& I32(int32_t v) { return Bytes(&v, 4); }
    RecordWriter& Rect(const RECT& r) { return I32(r.left).I32(r.top).I32(r.right).I32(r.bottom); }
    RecordWriter& Point(const POINT& p) { return I32(p.x).I32(p.y); }
    RecordWriter& Bytes(const void* p, size_t n) {
        const size_t at = data.size();
        data.resize(at + n);
        if (n)
            std::memcpy(data.data() + at, p, n);
        return *this;
    }
    RecordWriter& Pad() {
        while (data.size() % 4)
            data.push_back(0);
        return *this;
    }
    size_t Size() const { return data.size(); }
    void Patch(size_t offset, uint32_t v) { std::memcpy(data.data() + offset, &v, 4); }
    std::vector<uint8_t> data;
};

// The recorder of a metafile DC, or null.
MetafileRecorder* RecorderOf(HDC hdc);
void AddRecord(Dc& dc, RecordWriter& w);
void AddRecord(MetafileRecorder& recorder, RecordWriter& w);
// An object is being deleted: every metafile that recorded it gets EMR_DELETEOBJECT, and
// forgets the handle (which may come back for another object).
void RecordObjectDeleted(HGDIOBJ object);
// Inclusive device bounds of logical points. A `box` is two corners whose right and bottom
// edges are exclusive (rectangles, ellipses, regions, blits); `pen` widens by the pen's reach.
RECT BoundsOf(Dc& dc, const POINT* pts, size_t count, bool box = false, bool pen = false);
// Widens the picture's bounds by device bounds.
void AddBounds(Dc& dc, const RECT& device);
// The record index of an object, writing its creation record the first time.
uint32_t ObjectIndex(Dc& dc, HGDIOBJ object);
void RecordSelect(Dc& dc, HGDIOBJ object);
// Appends a packed 32-bpp bottom-up DIB (header then bits) of a DC's device rectangle and
// patches the four offset/size fields at `field`.
void PutDib(RecordWriter& w, size_t field, Dc& source, const RECT& device_rect);

// A record of plain 32-bit fields (state changes, clip rectangles, pixels) on a metafile DC.
void RecordFields(HDC hdc, DWORD type, std::initializer_list<uint32_t> fields);

// Drawing calls on a metafile DC: each records and returns true (the caller stops there);
// on other DCs they return false and record nothing.
bool RecordPoly(HDC hdc, DWORD type, const POINT* pts, size_t count);
bool RecordLineTo(HDC hdc, int x, int y);
bool RecordPolyPoly(HDC hdc, DWORD type, const POINT* pts, const DWORD* counts, size_t polys);
bool RecordPolyDraw(HDC hdc, const POINT* pts, const BYTE* types, size_t count);
bool RecordShape(HDC hdc, DWORD type, const RECT& box, const std::vector<POINT>& extra);
bool RecordRegion(HDC hdc, DWORD type, HRGN region, HBRUSH brush, int width, int height);
bool RecordPathCall(HDC hdc, DWORD type);
bool RecordText(HDC hdc, int x, int y, UINT options, const RECT* rect, const std::u32string& text, const INT* dx);
// A blit; `src` null for pattern-only codes.
bool RecordBlit(HDC hdc, DWORD type, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy, DWORD rop);
bool RecordDibBlit(HDC hdc, int x, int y, int cx, int cy, int sx, int sy, int scx, int scy, const void* bits,
                   const BITMAPINFO* info, UINT usage, DWORD rop);
void RecordClipRegion(HDC hdc, HRGN region, int mode);
bool RecordMaskBlt(HDC hdc, int x, int y, int cx, int cy, HDC src, int sx, int sy, const Bitmap* mask, int mx, int my,
                   DWORD rop);
bool RecordPlgBlt(HDC hdc, const POINT* pts, HDC src, int sx, int sy, int cx, int cy, const Bitmap* mask, int mx, int my);
bool RecordAngleArc(HDC hdc, int x, int y, DWORD radius, FLOAT start, FLOAT sweep);

}  // namespace pd::gdi
