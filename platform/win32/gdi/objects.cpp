// Pens, brushes, palettes, stock objects, object selection and GetObject.
#include "dib_format.h"
#include "font.h"
#include "metafile_recorder.h"
#include "stock_objects.h"
#include "system_objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace pd::gdi {
namespace {

// DC_PEN is the highest stock index, 19, so the table has 20 slots. Index 9 names no stock object,
// so its slot stays null.
constexpr int kStockCount = DC_PEN + 1;

std::shared_ptr<Pen> NewPen(DWORD style, int width, COLORREF color) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->width = width;
    // Keeps only the three colour bytes. A COLORREF may carry a type flag in its top byte, so
    // 0x020000FF is stored as 0x0000FF, plain red.
    p->color = color & 0xFFFFFF;
    return p;
}

std::shared_ptr<Brush> NewBrush(UINT style, COLORREF color, ULONG_PTR hatch) {
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->color = color & 0xFFFFFF;
    b->hatch = hatch;
    return b;
}

// The bitmap sits outside the table because GetStockObject has no index for it. The object is held
// beside its handle so StockBitmap can return it without a lookup.
struct Stock {
    HGDIOBJ handles[kStockCount] = {};
    HGDIOBJ bitmap = nullptr;
    std::shared_ptr<Bitmap> bitmap_object;
};

// The flag is set before registration, so the object can't be found through its handle while still
// unmarked.
HGDIOBJ RegisterStock(std::shared_ptr<Object> o) {
    o->stock = true;
    return RegisterObject(std::move(o));
}

Stock& TheStock() {
    // Built once, on the first call, under the language's guarantee for static locals, so threads
    // racing here see one finished table. It is never freed, so the stock handles stay usable
    // during static destruction.
    static Stock* stock = [] {
        auto* s = new Stock;
        s->handles[WHITE_BRUSH] = RegisterStock(NewBrush(BS_SOLID, RGB(255, 255, 255), 0));
        s->handles[LTGRAY_BRUSH] = RegisterStock(NewBrush(BS_SOLID, RGB(192, 192, 192), 0));
        s->handles[GRAY_BRUSH] = RegisterStock(NewBrush(BS_SOLID, RGB(128, 128, 128), 0));
        s->handles[DKGRAY_BRUSH] = RegisterStock(NewBrush(BS_SOLID, RGB(64, 64, 64), 0));
        s->handles[BLACK_BRUSH] = RegisterStock(NewBrush(BS_SOLID, 0, 0));
        s->handles[NULL_BRUSH] = RegisterStock(NewBrush(BS_NULL, 0, 0));
        s->handles[WHITE_PEN] = RegisterStock(NewPen(PS_SOLID, 1, RGB(255, 255, 255)));
        s->handles[BLACK_PEN] = RegisterStock(NewPen(PS_SOLID, 1, 0));
        s->handles[NULL_PEN] = RegisterStock(NewPen(PS_NULL, 1, 0));
        for (int f : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                      SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT})
            s->handles[f] = RegisterStock(MakeStockFont(f));
        auto palette = std::make_shared<Palette>();
        static const BYTE kSystemColors[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        for (const auto& c : kSystemColors)
            palette->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
        s->handles[DEFAULT_PALETTE] = RegisterStock(palette);
        auto dc_brush = NewBrush(BS_SOLID, RGB(255, 255, 255), 0);
        // The white given above is not what gets painted. BrushPaint sees this flag and takes the
        // DC's own dc_brush_color, so one shared brush can show a different colour in each DC.
        dc_brush->dc_brush = true;
        s->handles[DC_BRUSH] = RegisterStock(dc_brush);
        auto dc_pen = NewPen(PS_SOLID, 1, 0);
        dc_pen->dc_pen = true;
        s->handles[DC_PEN] = RegisterStock(dc_pen);
        s->bitmap_object = MakeBitmap(1, 1, 1, false, false);
        SetMonoColors(*s->bitmap_object);
        // The stock mark matters most for the bitmap: SelectObject records no owner for a stock
        // one, so this single object can be selected in several memory DCs at once.
        s->bitmap = RegisterStock(s->bitmap_object);
        return s;
    }();
    return *stock;
}

}  // namespace

std::shared_ptr<Bitmap> StockBitmap() { return TheStock().bitmap_object; }
HGDIOBJ StockBitmapHandle() { return TheStock().bitmap; }

// Sets each handle together with the object it names. The two must stay in step, since
// GetCurrentObject reports the handle while BrushPaint and its like work from the object. The
// state is written directly, so nothing is recorded on a metafile DC, and the selected bitmap is
// left as it was.
void SelectStockDefaults(Dc& dc) {
    Stock& st = TheStock();
    dc.s.pen_handle = st.handles[BLACK_PEN];
    dc.s.pen = Lookup<Pen>(dc.s.pen_handle);
    dc.s.brush_handle = st.handles[WHITE_BRUSH];
    dc.s.brush = Lookup<Brush>(dc.s.brush_handle);
    dc.s.font_handle = st.handles[SYSTEM_FONT];
    dc.s.font = LookupObject(dc.s.font_handle);
    dc.s.palette_handle = st.handles[DEFAULT_PALETTE];
    dc.s.palette = Lookup<Palette>(dc.s.palette_handle);
}

}  // namespace pd::gdi

using namespace pd::gdi;

namespace {

HGDIOBJ Publish(std::shared_ptr<Object> o) { return RegisterObject(std::move(o)); }

// Follows GetObject's convention: a null buffer asks for the size, and a short one gets a
// truncated copy. With a 16-byte LOGPEN and a size of 10, ten bytes are copied and 10 is returned;
// a zero or negative size copies nothing and returns 0.
template <class T>
int CopyOut(const T& value, int size, LPVOID out) {
    if (!out)
        return static_cast<int>(sizeof(T));
    int n = std::min<int>(size, static_cast<int>(sizeof(T)));
    if (n <= 0)
        return 0;
    std::memcpy(out, &value, size_t(n));
    return n;
}

}  // namespace

// Each call registers a new brush, even for a repeated colour, and marks it as stock like the
// built-in ones.
HBRUSH PdCreateSystemBrush(COLORREF color) {
    return reinterpret_cast<HBRUSH>(RegisterStock(NewBrush(BS_SOLID, color, 0)));
}

extern "C" {

HGDIOBJ WINAPI GetStockObject(int index) {
    if (index < 0 || index >= kStockCount)
        return nullptr;
    return TheStock().handles[index];
}

BOOL WINAPI DeleteObject(HGDIOBJ obj) {
    auto o = LookupObject(obj);
    // DCs share the handle table with the drawing objects but can't be deleted through this call,
    // so they get the same error as an unknown handle.
    if (!o || o->kind == ObjectKind::Dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Must come before the unregistering: once the handle is free it could name a new object, and
    // a recorder would then confuse that object with the one it had recorded.
    RecordObjectDeleted(obj);
    return UnregisterObject(obj) ? TRUE : FALSE;
}

DWORD WINAPI GetObjectType(HGDIOBJ obj) {
    auto o = LookupObject(obj);
    if (!o)
        return 0;
    switch (o->kind) {
    // Pens made by ExtCreatePen report a type of their own, matching the different structure
    // GetObjectA fills for them.
    case ObjectKind::Pen: return static_cast<Pen&>(*o).extended ? OBJ_EXTPEN : OBJ_PEN;
    case ObjectKind::Brush: return OBJ_BRUSH;
    case ObjectKind::Font: return OBJ_FONT;
    case ObjectKind::Bitmap: return OBJ_BITMAP;
    case ObjectKind::Region: return OBJ_REGION;
    case ObjectKind::Palette: return OBJ_PAL;
    case ObjectKind::EnhMetaFile: return OBJ_ENHMETAFILE;
    case ObjectKind::MetaFile: return OBJ_METAFILE;
    case ObjectKind::Dc: {
        auto& dc = static_cast<Dc&>(*o);
        return dc.type == DcType::Memory ? OBJ_MEMDC : dc.type == DcType::Metafile ? OBJ_ENHMETADC : OBJ_DC;
    }
    }
    return 0;
}

int WINAPI GetObjectA(HGDIOBJ obj, int size, LPVOID out) {
    auto o = LookupObject(obj);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (o->kind) {
    case ObjectKind::Pen: {
        auto& p = static_cast<Pen&>(*o);
        if (p.extended) {
            // EXTLOGPEN ends in an array declared with one element, so the size is counted from
            // that array's offset. A pen with no user style needs the fixed part alone, and three
            // entries add 12 bytes.
            size_t need = offsetof(EXTLOGPEN, elpStyleEntry) + p.user_style.size() * sizeof(DWORD);
            if (!out)
                return static_cast<int>(need);
            // Unlike CopyOut, a buffer that is too short gets nothing rather than a truncated
            // copy, so a style array is never cut off.
            if (size < static_cast<int>(need))
                return 0;
            EXTLOGPEN e{};
            e.elpPenStyle = p.style;
            e.elpWidth = static_cast<DWORD>(p.width);
            e.elpBrushStyle = p.brush_style;
            e.elpColor = p.color;
            e.elpHatch = p.hatch;
            e.elpNumEntries = static_cast<DWORD>(p.user_style.size());
            // Stops before the array. Copying the whole structure would run past a buffer of
            // exactly `need` bytes when the pen has no style entries.
            std::memcpy(out, &e, offsetof(EXTLOGPEN, elpStyleEntry));
            if (!p.user_style.empty())
                std::memcpy(static_cast<char*>(out) + offsetof(EXTLOGPEN, elpStyleEntry), p.user_style.data(),
                            p.user_style.size() * sizeof(DWORD));
            return static_cast<int>(need);
        }
        // A LOGPEN holds its width in the x of a POINT; y is unused and set to 0.
        LOGPEN lp{p.style, POINT{p.width, 0}, p.color};
        return CopyOut(lp, size, out);
    }
    case ObjectKind::Brush: {
        auto& b = static_cast<Brush&>(*o);
        LOGBRUSH lb{b.style, b.color, b.hatch};
        return CopyOut(lb, size, out);
    }
    case ObjectKind::Bitmap: {
        auto& b = static_cast<Bitmap&>(*o);
        // Only a DIB section reveals its stored stride and the address of its bits. Other bitmaps
        // report the stride DdbStride works out from width and depth, and a null pointer.
        BITMAP bm{0, b.width, b.height, b.dib ? b.stride : DdbStride(b.width, b.bpp), 1, static_cast<WORD>(b.bpp),
                  b.dib ? b.Bits() : nullptr};
        // The larger structure is given only when the buffer can hold all of it. A size query, or
        // a buffer sized for BITMAP, falls through to the plain form even for a DIB section.
        if (b.dib && out && size >= static_cast<int>(sizeof(DIBSECTION))) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = b.width;
            // The sign carries the row order: a 480-row bitmap reports 480 when stored bottom-up
            // and -480 when stored top-down.
            ds.dsBmih.biHeight = b.bottom_up ? b.height : -b.height;
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = static_cast<WORD>(b.bpp);
            ds.dsBmih.biCompression = b.compression;
            ds.dsBmih.biSizeImage = static_cast<DWORD>(b.stride * b.height);
            ds.dsBmih.biClrUsed = static_cast<DWORD>(b.colors.size());
            std::copy(std::begin(b.masks), std::end(b.masks), ds.dsBitfields);
            std::memcpy(out, &ds, sizeof ds);
            return sizeof ds;
        }
        return CopyOut(bm, size, out);
    }
    case ObjectKind::Palette: {
        // A palette reports its entry count as a WORD, not the entries themselves. The default
        // palette yields 20 with a return value of 2; GetPaletteEntries reads the colours.
        WORD n = static_cast<WORD>(static_cast<Palette&>(*o).entries.size());
        return CopyOut(n, size, out);
    }
    case ObjectKind::Font: return GetFontObject(static_cast<Font&>(*o), size, out);
    default: SetLastError(ERROR_INVALID_HANDLE); return 0;
    }
}

// Only fonts need a wide form, as the other structures hold no text. An unknown handle also goes
// on to GetObjectA, which sets the error.
int WINAPI GetObjectW(HGDIOBJ obj, int size, LPVOID out) {
    auto o = LookupObject(obj);
    if (o && o->kind == ObjectKind::Font)
        return GetFontObjectW(static_cast<Font&>(*o), size, out);
    return GetObjectA(obj, size, out);
}

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
    // The accepted styles are 0 to 6. PS_USERSTYLE and PS_ALTERNATE lie above that range and are
    // available only through ExtCreatePen.
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Wide pens are solid whatever style was asked, as GDI draws them.
    if (width > 1 && style != PS_NULL && style != PS_INSIDEFRAME)
        style = PS_SOLID;
    return reinterpret_cast<HPEN>(Publish(NewPen(static_cast<DWORD>(style), std::max(width, 0), color)));
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* pen) {
    if (!pen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only x of the width point counts; y is ignored.
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD count, const DWORD* styles) {
    constexpr DWORD kMaxStyleEntries = 16;
    // A user style needs an array of 1 to 16 entries, while any other style must come with a count
    // of 0. PS_DASH with a count of 2 is therefore refused.
    if (!brush || ((style & PS_STYLE_MASK) == PS_USERSTYLE ? (!count || count > kMaxStyleEntries || !styles) : count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // PS_COSMETIC is 0, so a style with no type bit set is cosmetic too and must have width 1.
    if ((style & PS_TYPE_MASK) == PS_COSMETIC && width != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The width is capped while still unsigned, so the cast can't turn it negative: 0xFFFFFFFF
    // becomes 1048576.
    auto p = NewPen(style, static_cast<int>(std::min<DWORD>(width, 1u << 20)), brush->lbColor);
    // A geometric pen of a DIB pattern paints with the pattern, kept as the pattern brush keeps
    // its own (the caller may free the DIB at once); its colour field holds the DIB's usage.
    if ((style & PS_TYPE_MASK) == PS_GEOMETRIC && brush->lbStyle == BS_DIBPATTERNPT) {
        p->pattern = PatternFromPackedDib(reinterpret_cast<const void*>(brush->lbHatch), LOWORD(brush->lbColor));
        if (!p->pattern)
            return nullptr;
    }
    p->extended = true;
    // Style, hatch and user entries are kept as given so that GetObjectA can report them back.
    p->brush_style = brush->lbStyle;
    p->hatch = brush->lbHatch;
    if (count)
        p->user_style.assign(styles, styles + count);
    return reinterpret_cast<HPEN>(Publish(p));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    return reinterpret_cast<HBRUSH>(Publish(NewBrush(BS_SOLID, color, 0)));
}

HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HBRUSH>(Publish(NewBrush(BS_HATCHED, color, static_cast<ULONG_PTR>(hatch))));
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap) {
    auto b = Lookup<Bitmap>(bitmap);
    if (!b || b->width <= 0 || b->height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The hatch field keeps the source handle only for GetObjectA to report; BrushPaint draws from
    // the pattern object.
    auto brush = NewBrush(BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmap));
    brush->pattern = std::make_shared<Bitmap>(*b);
    // The copy takes over the source's owner along with its other fields. A bitmap selected in a
    // memory DC would otherwise leave the brush's copy claiming to be selected there as well.
    brush->pattern->selected_in = nullptr;
    return reinterpret_cast<HBRUSH>(Publish(brush));
}

HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packed_dib, UINT usage) {
    return BrushFromPackedDib(packed_dib, usage);
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The meaning of lbHatch depends on the style: a hatch index, a bitmap handle or a pointer to
    // a packed DIB. For the DIB style the low word of lbColor is the colour usage, not a colour.
    switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_NULL: return reinterpret_cast<HBRUSH>(Publish(NewBrush(BS_NULL, 0, 0)));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    case BS_DIBPATTERNPT: return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(brush->lbHatch), LOWORD(brush->lbColor));
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette) {
    if (!palette || !palette->palNumEntries) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<Palette>();
    // LOGPALETTE declares one entry but is allocated with more, so the caller must supply
    // palNumEntries of them in a row.
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return reinterpret_cast<HPALETTE>(Publish(p));
}

// Palettes are selected here and not through SelectObject, which returns null for them. If either
// handle fails to resolve, the DC keeps its palette. The last parameter has no effect.
HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
    auto dc = GetDc(hdc);
    auto p = Lookup<Palette>(palette);
    if (!dc || !p)
        return nullptr;
    HGDIOBJ old = dc->s.palette_handle;
    dc->s.palette = p;
    dc->s.palette_handle = palette;
    return reinterpret_cast<HPALETTE>(old);
}

// No system palette is remapped, so a valid DC reports 0 changed entries.
UINT WINAPI RealizePalette(HDC hdc) { return GetDc(hdc) ? 0 : GDI_ERROR; }

UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    auto p = Lookup<Palette>(palette);
    if (!p)
        return 0;
    UINT n = static_cast<UINT>(p->entries.size());
    // A null buffer asks for the total, whatever start and count are.
    if (!entries)
        return n;
    if (start >= n)
        return 0;
    // The check above keeps the subtraction from wrapping. With 20 entries, a start of 18 and a
    // count of 10, two entries are copied.
    count = std::min(count, n - start);
    std::copy_n(p->entries.begin() + start, count, entries);
    return count;
}

COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color) {
    auto dc = GetDc(hdc);
    if (!dc)
        return CLR_INVALID;
    // Only a memory DC whose bitmap has at most 8 bits per pixel is matched against a colour
    // table. Other DCs return the colour with its top byte cleared.
    if (dc->type == DcType::Memory && dc->s.bitmap && dc->s.bitmap->bpp <= 8) {
        const auto& colors = dc->s.bitmap->colors;
        if (colors.empty())
            return color & 0xFFFFFF;
        const RGBQUAD& q = colors[size_t(NearestColorIndex(colors, PixelFromColor(color)))];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return color & 0xFFFFFF;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ obj) {
    auto dc = GetDc(hdc);
    auto o = LookupObject(obj);
    if (!dc || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DcState& s = dc->s;
    HGDIOBJ old = nullptr;
    switch (o->kind) {
    case ObjectKind::Pen:
        old = std::exchange(s.pen_handle, obj);
        s.pen = std::static_pointer_cast<Pen>(o);
        break;
    case ObjectKind::Brush:
        old = std::exchange(s.brush_handle, obj);
        s.brush = std::static_pointer_cast<Brush>(o);
        break;
    case ObjectKind::Font:
        old = std::exchange(s.font_handle, obj);
        s.font = o;
        break;
    case ObjectKind::Bitmap: {
        auto b = std::static_pointer_cast<Bitmap>(o);
        // A bitmap goes only into a memory DC, and into one DC at a time. Selecting it again into
        // the DC that already holds it is allowed.
        if (dc->type != DcType::Memory || (b->selected_in && b->selected_in != dc.get()))
            return nullptr;
        // Device-dependent bitmaps of 2 to 7 bits per pixel are refused, while a 4-bit DIB section
        // is accepted.
        if (b->bpp != 1 && b->bpp < 8 && !b->dib)
            return nullptr;
        // The old bitmap is released before the new one is claimed. When both are the same object,
        // the reverse order would clear the mark just set and leave a selected bitmap without an
        // owner.
        if (s.bitmap && s.bitmap->selected_in == dc.get())
            s.bitmap->selected_in = nullptr;
        old = std::exchange(s.bitmap_handle, obj);
        s.bitmap = b;
        if (!b->stock)
            b->selected_in = dc.get();
        break;
    }
    case ObjectKind::Region: {
        auto r = std::static_pointer_cast<Region>(o);
        RecordClipRegion(hdc, reinterpret_cast<HRGN>(obj), RGN_COPY);
        int result = CombineClip(*dc, &r->data, RGN_COPY);
        // A region yields the integer result of CombineClip cast to a handle, not a previous
        // object, so it must not be selected back. Returning here also skips RecordSelect, as the
        // clip change has already been recorded.
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(result));
    }
    default: return nullptr;
    }
    // Refused selections have returned by now, so only those that changed the DC reach the
    // recorder.
    if (dc->recorder)
        RecordSelect(*dc, obj);
    return old;
}

// The handle returned is the one the DC is using, not a new one. An extended pen must be asked for
// as OBJ_PEN: OBJ_EXTPEN, though GetObjectType reports it, gives null here.
HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
    auto dc = GetDc(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->s.pen_handle;
    case OBJ_BRUSH: return dc->s.brush_handle;
    case OBJ_FONT: return dc->s.font_handle;
    case OBJ_BITMAP: return dc->s.bitmap_handle;
    case OBJ_PAL: return dc->s.palette_handle;
    default: return nullptr;
    }
}

}  // extern "C"
