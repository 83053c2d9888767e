// Bitmap creation and the DIB transfer calls.
#include "dib_format.h"

#include "dc.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace pd::gdi {

// Creates bitmaps and moves pixels between them and DIB memory laid out by the caller. Calls that
// take a BITMAPINFO first have it checked here and turned into a DibLayout; a false result ends
// the transfer before pixels are touched, though `out` may already be partly filled. Rows then
// travel one at a time through a one-row view of the DIB's format, with 32-bit pixels in between,
// except that plain true colour goes straight across. A new bitmap gets its handle last, once its
// format, colours and any initial bits are in place.
bool ReadDibLayout(const BITMAPINFO* info, UINT usage, const Dc* dc, DibLayout& out) {
    if (!info)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT_MIN is refused because its negation does not fit an int, and the next lines negate a
    // negative height to get the row count.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 4096 || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT_MIN || h.biPlanes != 1)
        return false;
    out.width = h.biWidth;
    out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out.bottom_up = h.biHeight > 0;
    out.bpp = h.biBitCount;
    out.compression = h.biCompression;
    if (out.bpp != 1 && out.bpp != 4 && out.bpp != 8 && out.bpp != 16 && out.bpp != 24 && out.bpp != 32)
        return false;
    if (out.compression != BI_RGB && !(out.compression == BI_BITFIELDS && (out.bpp == 16 || out.bpp == 32)))
        return false;
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bpp are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes. The 64-bit arithmetic keeps a huge width from overflowing before the
    // limit below is tested.
    int64_t stride = ((int64_t(out.width) * out.bpp + 31) / 32) * 4;
    // The two bounds let the stride be kept in an int and hold the whole image to 512 MiB.
    if (stride > INT_MAX / 2 || stride * out.height > 512ll * 1024 * 1024)
        return false;
    out.stride = static_cast<int>(stride);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    out.header_bytes = h.biSize;
    if (out.bpp <= 8) {
        // A used count of zero, or one as large as the full table or larger, means the full table.
        // At 8 bpp, 16 gives 16 entries, while 0 and 300 both give 256.
        size_t n = h.biClrUsed && h.biClrUsed < (1u << out.bpp) ? h.biClrUsed : (1u << out.bpp);
        out.colors.resize(n);
        if (usage == DIB_PAL_COLORS) {
            // With DIB_PAL_COLORS the table holds 16-bit indices into the DC's palette instead of
            // colours. With no DC or palette, or an index past its end, the entry stays zero from
            // the resize, which is black.
            const Palette* pal = dc ? dc->s.palette.get() : nullptr;
            for (size_t i = 0; i < n; ++i) {
                WORD index;
                // Copied bytewise, so the table needs no particular alignment.
                std::memcpy(&index, table + i * 2, 2);
                if (pal && index < pal->entries.size()) {
                    const PALETTEENTRY& e = pal->entries[index];
                    out.colors[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
                }
            }
            // Index entries take two bytes, not the four of an RGBQUAD. A packed DIB's pixels are
            // located from this total, so it must match the table form actually read.
            out.header_bytes += n * 2;
        } else {
            std::memcpy(out.colors.data(), table, n * sizeof(RGBQUAD));
            out.header_bytes += n * sizeof(RGBQUAD);
        }
    } else if (out.compression == BI_BITFIELDS) {
        // After a plain BITMAPINFOHEADER the three masks are separate data and add 12 bytes to
        // header_bytes. Longer headers hold them inside, at the same offset, so biSize already
        // counts them.
        if (h.biSize == sizeof(BITMAPINFOHEADER)) {
            std::memcpy(out.masks, table, sizeof out.masks);
            out.header_bytes += sizeof out.masks;
        } else {
            std::memcpy(out.masks, reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER), sizeof out.masks);
        }
    } else if (out.bpp == 16) {
        // Uncompressed 16-bit pixels are 5-5-5 with the top bit unused; a 5-6-5 DIB has to say so
        // with BI_BITFIELDS.
        out.masks[0] = 0x7C00;
        out.masks[1] = 0x03E0;
        out.masks[2] = 0x001F;
    } else if (out.bpp == 32) {
        out.masks[0] = 0xFF0000;
        out.masks[1] = 0xFF00;
        out.masks[2] = 0xFF;
    }
    return true;
}

namespace {

// A view of caller rows as a bitmap (no copy of the pixels).
Bitmap ViewOf(const DibLayout& l) {
    // The storage is left empty: whoever reads or writes pixels through the view must size and
    // fill it first.
    Bitmap v;
    v.width = l.width;
    v.height = l.height;
    v.bpp = l.bpp;
    v.stride = l.stride;
    v.bottom_up = l.bottom_up;
    v.dib = true;
    v.compression = l.compression;
    v.colors = l.colors;
    std::copy(std::begin(l.masks), std::end(l.masks), v.masks);
    return v;
}

}  // namespace

// One row of a DIB's format, filled by the caller.
Bitmap RowView(const DibLayout& l) {
    Bitmap v = ViewOf(l);
    // With a height of one, row 0 is the same row whether counted from the top or the bottom, so
    // callers can use row 0 without looking at bottom_up.
    v.height = 1;
    return v;
}

namespace {

}  // namespace

bool MovedThirtyTwoBitFields(DWORD compression, const DWORD (&masks)[3]) {
    // BI_RGB is never "moved", whatever the masks hold, since its byte order is fixed.
    return compression == BI_BITFIELDS && !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF);
}

bool PlainTrueColor(const DibLayout& l) {
    return l.bpp == 24 || (l.bpp == 32 && !MovedThirtyTwoBitFields(l.compression, l.masks));
}

void TrueColorRowTo32(const uint8_t* src, int bpp, int n, uint32_t* out) {
    if (bpp == 32) {
        // One pass in vector words: the fourth byte cleared as the pixels go across.
        typedef uint32_t FourPixels __attribute__((vector_size(16)));
        // One mask per pixel keeps the low three bytes. Rows are loaded and stored with memcpy
        // because neither pointer is known to be aligned to 16 bytes.
        const FourPixels colours = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
        int i = 0;
        // Eight pixels a pass, the remainder singly: for n = 19 the vector loop covers 0 to 15 and
        // the tail loop 16 to 18.
        for (; i + 8 <= n; i += 8) {
            FourPixels low, high;
            std::memcpy(&low, src + size_t(i) * 4, sizeof low);
            std::memcpy(&high, src + size_t(i) * 4 + 16, sizeof high);
            low &= colours;
            high &= colours;
            std::memcpy(out + i, &low, sizeof low);
            std::memcpy(out + i + 4, &high, sizeof high);
        }
        for (; i < n; ++i) {
            uint32_t pixel;
            std::memcpy(&pixel, src + size_t(i) * 4, sizeof pixel);
            out[i] = pixel & 0xFFFFFF;
        }
        return;
    }
    Unpack24(src, n, out);
}

namespace {

// Reads rows [first, first + rows) of the DIB counted from its bottom, into a top-down bitmap.
void CopyRows(const DibLayout& l, const uint8_t* bits, int first, int rows, Bitmap& to) {
    // One 32-bit line buffer serves all rows; it is as wide as the DIB because ReadRow fills the
    // full source width even when the target is narrower.
    std::vector<uint32_t> line(size_t(l.width));
    Bitmap view = RowView(l);
    // True colour into 32 bits goes straight across, a row in one pass.
    const bool direct = to.bpp == 32 && PlainTrueColor(l);
    for (int k = 0; k < rows; ++k) {
        int from_bottom = first + k;
        // Rows outside the DIB are passed over, but k still advances, so later rows keep their
        // place in the caller's buffer.
        if (from_bottom < 0 || from_bottom >= l.height)
            continue;
        // Offset by k, not by from_bottom: the buffer begins with row `first`, not with the DIB's
        // row 0.
        const uint8_t* src = bits + size_t(k) * l.stride;
        if (direct) {
            int y = l.bottom_up ? l.height - 1 - from_bottom : from_bottom;
            if (y >= 0 && y < to.height)
                TrueColorRowTo32(src, l.bpp, std::min(l.width, to.width), reinterpret_cast<uint32_t*>(to.Row(y)));
            continue;
        }
        // The caller's buffer holds only the rows asked for; view it as a one-row bitmap.
        view.storage.resize(size_t(l.stride) + 4);
        std::memcpy(view.storage.data(), src, size_t(l.stride));
        // Four zero bytes follow the row, so a read running slightly past its end stays inside the
        // storage and finds no leftovers.
        std::memset(view.storage.data() + l.stride, 0, 4);
        ReadRow(view, 0, 0, l.width, line.data());
        int y = l.bottom_up ? l.height - 1 - from_bottom : from_bottom;
        if (y >= 0 && y < to.height)
            WriteRow(to, y, 0, std::min(l.width, to.width), line.data());
    }
}

}  // namespace

// The result is 32 bpp whatever the DIB's depth, so colour tables and masks are resolved here
// once. Null `bits` gives a bitmap with no rows copied in; null comes back only when the bitmap
// cannot be made.
std::shared_ptr<Bitmap> BitmapFromDib(const DibLayout& l, const void* bits, int first_row, int rows) {
    auto b = MakeBitmap(l.width, l.height, 32, false, false);
    if (!b || !bits)
        return b;
    CopyRows(l, static_cast<const uint8_t*>(bits), first_row, rows, *b);
    return b;
}

std::shared_ptr<Brush> PatternFromPackedDib(const void* packed, UINT usage) {
    const auto* info = static_cast<const BITMAPINFO*>(packed);
    DibLayout l;
    // A null pointer is also caught here, before the pixel address is computed from it.
    if (!ReadDibLayout(info, usage, nullptr, l)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // In a packed DIB the pixels directly follow the header and its table or masks, which is what
    // header_bytes measures.
    auto b = BitmapFromDib(l, static_cast<const uint8_t*>(packed) + l.header_bytes, 0, l.height);
    if (!b)
        return nullptr;
    auto brush = std::make_shared<Brush>();
    brush->style = BS_DIBPATTERNPT;
    brush->color = usage;
    // Only the address is kept here, as a number. The pixels were copied into `pattern`, so that
    // copy does not depend on the caller's memory.
    brush->hatch = reinterpret_cast<ULONG_PTR>(packed);
    brush->pattern = b;
    return brush;
}

HBRUSH BrushFromPackedDib(const void* packed, UINT usage) {
    auto brush = PatternFromPackedDib(packed, usage);
    return brush ? reinterpret_cast<HBRUSH>(RegisterObject(brush)) : nullptr;
}

}  // namespace pd::gdi

using namespace pd::gdi;

namespace {

// Takes the shared pointer by value and moves it on. Callers publish last, so on their earlier
// failure returns the bitmap is simply released with its pointer.
HBITMAP Publish(std::shared_ptr<Bitmap> b) { return reinterpret_cast<HBITMAP>(RegisterObject(std::move(b))); }

// Rows counted from the bottom, as the DIB calls count them.
int YFromBottom(const Bitmap& b, int row) { return b.height - 1 - row; }

}  // namespace

extern "C" {

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
    if (planes != 1 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) || width < 0 ||
        height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (bpp != 1)
        bpp = 32;  // colour device bitmaps take the screen's format
    auto b = MakeBitmap(width, height, static_cast<int>(bpp), false, false);
    if (!b) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (bpp == 1)
        SetMonoColors(*b);
    if (bits) {
        std::memcpy(b->Bits(), bits, size_t(b->stride) * height);
        // The bytes went in raw, fourth bytes included, so the note covers the whole bitmap.
        NoteFourthBytes(*b, RECT{0, 0, width, height});
    }
    return Publish(b);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height) {
    auto dc = GetDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Monochrome only for a memory DC that has a 1-bpp bitmap selected; other DCs, and memory DCs
    // with deeper bitmaps, get 32 bpp.
    bool mono = dc->type == DcType::Memory && dc->s.bitmap && dc->s.bitmap->bpp == 1;
    auto b = MakeBitmap(width, height, mono ? 1 : 32, false, false);
    if (!b) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (mono)
        SetMonoColors(*b);
    return Publish(b);
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    DibLayout l;
    auto dc = hdc ? GetDc(hdc) : nullptr;
    // Cleared before the checks, so the caller finds null here after a failure too.
    if (bits)
        *bits = nullptr;
    // File-mapping sections are refused: the pixels live in memory the bitmap allocates. An
    // unknown DC handle is not an error by itself; it only means no palette for DIB_PAL_COLORS.
    if (section || !ReadDibLayout(info, usage, dc.get(), l)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = MakeBitmap(l.width, l.height, l.bpp, true, l.bottom_up);
    if (!b) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->compression = l.compression;
    b->colors = l.colors;
    // Masks are copied only where the format uses them; plain 16-bit sections need the 5-5-5
    // defaults that ReadDibLayout filled in.
    if (l.bpp == 16 || l.compression == BI_BITFIELDS)
        std::copy(std::begin(l.masks), std::end(l.masks), b->masks);
    if (l.bpp == 32 && MovedThirtyTwoBitFields(l.compression, l.masks)) {
        SetLastError(ERROR_NOT_SUPPORTED);  // only the standard 8-8-8 order is drawn into
        return nullptr;
    }
    // This points into the bitmap's own pixels, so it is good only while the bitmap exists.
    if (bits)
        *bits = b->Bits();
    // Its bits are the caller's to write.
    NoteFourthBytes(*b, RECT{0, 0, b->width, b->height});
    return Publish(b);
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage) {
    if (!header || header->biWidth < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // One bit per pixel needs both a 1-bit header and no DC; with a DC the bitmap is 32 bpp.
    bool mono = header->biBitCount == 1 && !hdc;
    HBITMAP bitmap = CreateBitmap(header->biWidth, height, 1, mono ? 1 : 32, nullptr);
    // `header` sets the size of the bitmap, while `info` describes the incoming bits. Without
    // CBM_INIT the bits are ignored.
    if (bitmap && (init & CBM_INIT) && bits && info)
        SetDIBits(hdc, bitmap, 0, static_cast<UINT>(height), bits, info, usage);
    return bitmap;
}

LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
    auto b = Lookup<Bitmap>(bitmap);
    if (!b || size < 0)
        return 0;
    LONG total = static_cast<LONG>(size_t(b->stride) * b->height);
    // A null buffer asks for the size: the return value is the number of bytes the whole bitmap
    // takes.
    if (!bits)
        return total;
    LONG n = std::min(size, total);
    std::memcpy(bits, b->Bits(), size_t(n));
    return n;
}

LONG WINAPI SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
    auto b = Lookup<Bitmap>(bitmap);
    if (!b || !bits)
        return 0;
    // Counted in bytes, not rows: a short buffer may end in the middle of a row, leaving the rest
    // as it was, and excess bytes are ignored.
    size_t n = std::min<size_t>(size, size_t(b->stride) * b->height);
    std::memcpy(b->Bits(), bits, n);
    NoteFourthBytes(*b, RECT{0, 0, b->width, b->height});
    return static_cast<LONG>(n);
}

BOOL WINAPI PdBitmapFourthByteBounds(HBITMAP bitmap, RECT* bounds) {
    auto b = Lookup<Bitmap>(bitmap);
    if (!b || !bounds) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only 32-bpp bitmaps keep a narrower rectangle; other depths report their whole area.
    RECT r = b->bpp == 32 ? b->fourth_bytes : RECT{0, 0, b->width, b->height};
    if (r.left >= r.right || r.top >= r.bottom)
        r = RECT{0, 0, 0, 0};
    else if (b->bottom_up)
        r = RECT{r.left, b->height - r.bottom, r.right, b->height - r.top};
    *bounds = r;
    return TRUE;
}

// Works in three ways. Null bits with a zero biBitCount fills in the header; null bits with a
// format given supplies any colour table and returns the height; otherwise rows are copied and
// their number returned. The DC must exist but is not otherwise used.
int WINAPI GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
    auto b = Lookup<Bitmap>(bitmap);
    if (!b || !info || !GetDc(hdc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    if (!bits && h.biBitCount == 0) {
        // Fill in the header for the bitmap's own format.
        h.biWidth = b->width;
        // A negative height marks a top-down DIB section; bitmaps that are not DIBs report a
        // positive one.
        h.biHeight = b->bottom_up || !b->dib ? b->height : -b->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b->bpp);
        h.biCompression = b->bpp == 16 ? BI_BITFIELDS : BI_RGB;
        h.biSizeImage = static_cast<DWORD>(DibStride(b->width, b->bpp) * b->height);
        h.biClrUsed = 0;
        return b->height;
    }
    DibLayout l;
    if (!ReadDibLayout(info, usage, nullptr, l))
        return 0;
    if (l.bpp <= 8) {
        // The colour table comes from the bitmap (or a grey ramp for deeper bitmaps).
        std::vector<RGBQUAD> table = b->colors;
        size_t n = size_t(1) << l.bpp;
        // A table of any other length is replaced entirely by the ramp, not just extended.
        if (table.size() != n) {
            table.resize(n);
            for (size_t i = 0; i < n; ++i) {
                // Spreads the entries evenly from 0 to 255: at 4 bpp, entry 5 becomes 5 * 255 / 15
                // = 85.
                BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
                table[i] = RGBQUAD{v, v, v, 0};
            }
        }
        // Writes the full table whatever biClrUsed says, so the caller needs room for 2^bpp
        // entries: 256 of them, 1024 bytes, at 8 bpp.
        std::memcpy(info->bmiColors, table.data(), n * sizeof(RGBQUAD));
        // The rows are written with the same table the caller receives, so the pixel indices agree
        // with it.
        l.colors = table;
    }
    if (!bits)
        return b->height;
    if (start >= static_cast<UINT>(b->height))
        return 0;
    // Subtracting is safe from wrapping because start is below the height by now: height 10, start
    // 8 and 5 lines give 2 rows.
    int rows = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(b->height) - start));
    if (l.width != b->width || l.height > b->height)
        l.width = std::min(l.width, b->width);
    Bitmap view = RowView(l);
    view.storage.resize(size_t(l.stride) + 4);
    // Whole strides are copied out below, so zeroing first keeps row padding from carrying stray
    // bytes to the caller.
    std::memset(view.storage.data(), 0, view.storage.size());
    std::vector<uint32_t> line(size_t(b->width));
    // 32-bit rows are the pixels as read; the rest (and bit fields that move the colours) go
    // through the format's writer.
    const bool direct = l.bpp == 32 && PlainTrueColor(l);
    for (int k = 0; k < rows; ++k) {
        int from_bottom = static_cast<int>(start) + k;
        int y = l.bottom_up ? YFromBottom(*b, from_bottom) : from_bottom;
        uint8_t* out = static_cast<uint8_t*>(bits) + size_t(k) * l.stride;
        if (direct) {
            // Read into the view's storage first, then copied bytewise, so the caller's buffer
            // need not be aligned for 32-bit words.
            ReadRow(*b, y, 0, l.width, reinterpret_cast<uint32_t*>(view.storage.data()));
            std::memcpy(out, view.storage.data(), size_t(l.stride));
            continue;
        }
        ReadRow(*b, y, 0, b->width, line.data());
        WriteRow(view, 0, 0, l.width, line.data());
        std::memcpy(out, view.storage.data(), size_t(l.stride));
    }
    h.biSizeImage = static_cast<DWORD>(l.stride * l.height);
    return rows;
}

int WINAPI SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                     UINT usage) {
    auto b = Lookup<Bitmap>(bitmap);
    auto dc = hdc ? GetDc(hdc) : nullptr;
    DibLayout l;
    if (!b || !bits || !ReadDibLayout(info, usage, dc.get(), l)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The start row is checked against the DIB's height, not the bitmap's; the two may differ.
    if (start >= static_cast<UINT>(l.height))
        return 0;
    int rows = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(l.height) - start));
    Bitmap view = RowView(l);
    std::vector<uint32_t> line(size_t(l.width));
    int width = std::min(l.width, b->width);
    for (int k = 0; k < rows; ++k) {
        int from_bottom = static_cast<int>(start) + k;
        // Bottom-up rows are placed from the bitmap's own bottom edge. A 10-row DIB set into a
        // 6-row bitmap fills it with rows 0 to 5; rows 6 to 9 give negative lines and are skipped,
        // yet still count in the returned 10.
        int y = l.bottom_up ? b->height - 1 - from_bottom : from_bottom;
        if (y < 0 || y >= b->height)
            continue;
        const uint8_t* src = static_cast<const uint8_t*>(bits) + size_t(k) * l.stride;
        view.storage.resize(size_t(l.stride) + 4);
        std::memcpy(view.storage.data(), src, size_t(l.stride));
        std::memset(view.storage.data() + l.stride, 0, 4);
        ReadRow(view, 0, 0, l.width, line.data());
        // ReadRow has decoded the full DIB row, but only the width both sides share is written;
        // wider bitmaps keep their remaining columns.
        WriteRow(*b, y, 0, width, line.data());
    }
    return rows;
}

UINT WINAPI GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors) {
    auto dc = GetDc(hdc);
    if (!dc || !dc->s.bitmap || !colors)
        return 0;
    const auto& table = dc->s.bitmap->colors;
    // Also the way out for bitmaps without a colour table, where even start 0 is past the end.
    if (start >= table.size())
        return 0;
    count = std::min<UINT>(count, static_cast<UINT>(table.size()) - start);
    std::copy_n(table.begin() + start, count, colors);
    return count;
}

UINT WINAPI SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
    auto dc = GetDc(hdc);
    // Unlike the getter, this needs a DIB; the table of a device bitmap is left alone.
    if (!dc || !dc->s.bitmap || !colors || !dc->s.bitmap->dib)
        return 0;
    auto& table = dc->s.bitmap->colors;
    if (start >= table.size())
        return 0;
    // The table never grows: entries past its end are dropped, and the return value tells how many
    // were set.
    count = std::min<UINT>(count, static_cast<UINT>(table.size()) - start);
    std::copy_n(colors, count, table.begin() + start);
    return count;
}

// The bitmap calls above finish their pixel writes before returning, so they leave nothing here to
// wait for.
BOOL WINAPI GdiFlush() { return TRUE; }

}  // extern "C"
