// Glyph outlines and metrics in the TrueType polygon format, font tables and outline metrics.
#include "font_face.h"

#include "dc.h"

#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace pd::gdi;

namespace {

// Answers glyph outline, glyph bitmap, font table and outline metric queries from the FreeType
// face of a DC's font. A glyph request first tries the font's own bitmap strike, then loads the
// unhinted outline, transforms it and fills in the metrics; the outline is then either rasterised
// or decomposed into polygon records. Work on the face runs under FaceLock(), since the glyph slot
// is shared and the next load overwrites it. The data queries can be called without a buffer to
// learn the size needed.
FIXED ToFixed(FT_Pos v26_6) {
    // Ten more fraction bits are needed, hence 1024. 1.5 is 96 in 26.6 and becomes 0x18000: value
    // 1, fract 0x8000. For -0.5 the value is -1 and the fract 0x8000, as the fraction always
    // counts upwards.
    int32_t v = static_cast<int32_t>(v26_6 * 1024);  // 26.6 to 16.16
    FIXED f;
    f.fract = static_cast<WORD>(v & 0xFFFF);
    f.value = static_cast<SHORT>(v >> 16);
    return f;
}

POINTFX ToPointFx(const FT_Vector& p) { return POINTFX{ToFixed(p.x), ToFixed(p.y)}; }

// Builds the polygon records: one TTPOLYGONHEADER per contour, then its curve records.
class OutlineWriter {
public:
    explicit OutlineWriter(bool cubic) : cubic_(cubic) {}
    std::vector<uint8_t> bytes;

    // FreeType reports no end of contour, so each new start closes the contour before it. The last
    // one has to be closed by the caller with EndContour(). Returning 0 lets the decomposition go
    // on.
    static int MoveTo(const FT_Vector* to, void* user) {
        auto* w = static_cast<OutlineWriter*>(user);
        w->EndContour();
        w->header_ = w->bytes.size();
        // The size field is 0 for now; EndContour() writes it once the records are known.
        TTPOLYGONHEADER h{0, TT_POLYGON_TYPE, ToPointFx(*to)};
        w->Put(&h, sizeof h);
        w->start_ = *to;
        w->last_ = *to;
        // No record is open yet, so the first piece cannot merge into the previous contour's last
        // record.
        w->record_ = SIZE_MAX;
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* user) {
        auto* w = static_cast<OutlineWriter*>(user);
        w->Add(TT_PRIM_LINE, {*to}, true);
        w->last_ = *to;
        return 0;
    }
    static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
        auto* w = static_cast<OutlineWriter*>(user);
        if (w->cubic_) {
            // Raises the quadratic curve to the same curve in cubic form: each control point lies
            // two thirds of the way from an end to the quadratic control. From (0,0) over (30,60)
            // to (60,0) gives (20,40) and (40,40).
            const FT_Vector& p = w->last_;
            FT_Vector c1{p.x + 2 * (c->x - p.x) / 3, p.y + 2 * (c->y - p.y) / 3};
            FT_Vector c2{to->x + 2 * (c->x - to->x) / 3, to->y + 2 * (c->y - to->y) / 3};
            w->Add(TT_PRIM_CSPLINE, {c1, c2, *to}, true);
        } else {
            w->Add(TT_PRIM_QSPLINE, {*c, *to}, false);
        }
        w->last_ = *to;
        return 0;
    }
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* w = static_cast<OutlineWriter*>(user);
        w->Add(TT_PRIM_CSPLINE, {*c1, *c2, *to}, true);
        w->last_ = *to;
        return 0;
    }
    // Drops a redundant closing line, then fills in the contour's byte size. Does nothing when no
    // contour is open, so an empty outline is fine.
    void EndContour() {
        if (header_ == SIZE_MAX)
            return;
        // The closing line back to the start is implied by the format.
        if (record_ != SIZE_MAX && last_type_ == TT_PRIM_LINE && last_.x == start_.x && last_.y == start_.y) {
            // The point count is the second WORD of a record, after its type. It is copied in and
            // out because the byte buffer promises no alignment.
            WORD n;
            std::memcpy(&n, bytes.data() + record_ + 2, 2);
            bytes.resize(bytes.size() - sizeof(POINTFX));
            // A line record of 3 points that ends at the start keeps 2; one that held only the
            // closing point goes away with its head.
            if (--n == 0)
                bytes.resize(record_);
            else
                std::memcpy(bytes.data() + record_ + 2, &n, 2);
        }
        // The size covers the polygon header as well as its records, so a reader can step from
        // contour to contour.
        DWORD cb = static_cast<DWORD>(bytes.size() - header_);
        std::memcpy(bytes.data() + header_, &cb, 4);
        header_ = SIZE_MAX;
    }

private:
    void Put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Lines and cubic runs join the previous record of their type; quadratic pieces stand alone.
    void Add(WORD type, std::initializer_list<FT_Vector> pts, bool mergeable) {
        // Three lines in a row make one record with a count of 3, and two cubic curves one with a
        // count of 6. A change of type starts a new record.
        if (!(mergeable && record_ != SIZE_MAX && last_type_ == type)) {
            record_ = bytes.size();
            WORD head[2] = {type, 0};
            Put(head, sizeof head);
            last_type_ = type;
        }
        WORD n;
        std::memcpy(&n, bytes.data() + record_ + 2, 2);
        n = static_cast<WORD>(n + pts.size());
        std::memcpy(bytes.data() + record_ + 2, &n, 2);
        for (const FT_Vector& p : pts) {
            POINTFX fx = ToPointFx(p);
            Put(&fx, sizeof fx);
        }
    }
    bool cubic_;
    // Offsets into bytes rather than pointers, since the vector moves as it grows; SIZE_MAX means
    // none is open.
    size_t header_ = SIZE_MAX, record_ = SIZE_MAX;
    WORD last_type_ = 0;
    // Kept in 26.6 as FreeType gave them: the contour's start for the closing test, and the
    // current point from which a quadratic curve begins.
    FT_Vector start_{0, 0}, last_{0, 0};
};

// Undoes the split of ToFixed: value -1 with fract 0x8000 gives -32768, which is -0.5.
int32_t FixedToInt(const FIXED& f) { return (int32_t(f.value) << 16) | f.fract; }

// The glyph's black box as GetGlyphOutline's bitmap formats: rows top first, each padded to
// four bytes; one bit a pixel (leftmost in the high bit) or one byte of 5, 17 or 65 levels.
std::vector<uint8_t> GlyphBitmap(FT_Library library, FT_Outline& outline, UINT kind, long left, long bottom, UINT width, UINT height) {
    constexpr UINT kMaxSide = 4096;
    // The cap holds the gray buffer to 16 MiB at most.
    width = std::min(width, kMaxSide);
    height = std::min(height, kMaxSide);
    std::vector<uint8_t> gray(size_t(width) * height, 0);
    FT_Bitmap bm;
    FT_Bitmap_Init(&bm);
    bm.rows = height;
    bm.width = width;
    // A positive pitch makes FreeType put the top row first, the order the output needs.
    bm.pitch = static_cast<int>(width);
    bm.buffer = gray.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    // Moves the box's lower left corner to the origin, where the bitmap begins; whole pixels times
    // 64 are 26.6 units. This changes the caller's outline in place.
    FT_Outline_Translate(&outline, -left * 64, -bottom * 64);
    FT_Outline_Get_Bitmap(library, &outline, &bm);
    const bool mono = kind == GGO_BITMAP;
    // Both round up to four bytes: a width of 10 takes 4 bytes a row in mono and 12 in gray.
    const size_t stride = mono ? ((width + 31) / 32) * 4 : ((width + 3) / 4) * 4;
    // The highest value of a pixel, so the number of shades is one more.
    const unsigned levels = kind == GGO_GRAY2_BITMAP ? 4 : kind == GGO_GRAY4_BITMAP ? 16 : 64;
    std::vector<uint8_t> out(stride * height, 0);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            const unsigned a = gray[size_t(y) * width + x];
            if (mono) {
                // Half coverage or more counts as ink. Pixel 10 lands in byte 1 under mask 0x20.
                if (a >= 128)
                    out[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else {
                // Scales 0..255 to 0..levels with rounding: with 4 levels, 128 gives 2 and 255
                // gives 4.
                out[y * stride + x] = static_cast<uint8_t>((a * levels + 127) / 255);
            }
        }
    return out;
}

// The font's own one-bit bitmap of a glyph, rows four-byte aligned, when the font carries a
// strike of the face's size that holds the glyph: Windows hands those out for GGO_BITMAP
// instead of rasterising the outline. False otherwise.
bool EmbeddedBitmap(FT_Face face, FT_UInt glyph, int em, GLYPHMETRICS* metrics, std::vector<uint8_t>* out) {
    bool strike = false;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        // Strike sizes are in 26.6, so they are rounded to whole pixels before the comparison.
        strike |= ((face->available_sizes[i].y_ppem + 32) >> 6) == em;
    }
    // Without FT_LOAD_RENDER a slot in bitmap format holds a strike's bitmap, never a
    // rasterised outline.
    if (!strike || FT_Load_Glyph(face, glyph, FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) ||
        face->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        return false;
    }
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
        return false;
    }
    const UINT width = bm.width;
    const UINT height = bm.rows;
    const size_t stride = ((width + 31) / 32) * 4;
    out->assign(stride * height, 0);
    for (UINT y = 0; y < height; ++y) {
        // The pitch may be negative when rows are stored bottom up, so the step is computed
        // signed.
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (UINT x = 0; x < width; ++x) {
            const bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) != 0 : row[x] >= 128;
            if (ink) {
                (*out)[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    // An empty bitmap still reports a box of 1 by 1, as the outline path does.
    metrics->gmBlackBoxX = std::max(1U, width);
    metrics->gmBlackBoxY = std::max(1U, height);
    metrics->gmptGlyphOrigin = POINT{face->glyph->bitmap_left, face->glyph->bitmap_top};
    metrics->gmCellIncX = static_cast<SHORT>((face->glyph->advance.x + 32) >> 6);
    metrics->gmCellIncY = static_cast<SHORT>((face->glyph->advance.y + 32) >> 6);
    if (width == 0 || height == 0) {
        // An empty result tells the caller there are no bits to copy, while the metrics remain
        // valid.
        out->clear();
    }
    return true;
}

}  // namespace

extern "C" {

// Returns the byte count needed or copied, 0 for metrics alone or a blank bitmap, and GDI_ERROR on
// failure. The metrics are filled in before the buffer is looked at, so a sizing call gets them
// too.
DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                              const MAT2* mat) {
    auto dc = GetDc(hdc);
    if (!dc || !metrics || !mat) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return GDI_ERROR;
    }
    auto face = FaceFor(*dc);
    if (!face)
        return GDI_ERROR;
    // The two modifier flags are stripped so that the rest compares as a plain format; the glyph
    // index flag is read again from the full value below.
    const UINT kind = format & ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
    const bool bitmap = kind == GGO_BITMAP || kind == GGO_GRAY2_BITMAP || kind == GGO_GRAY4_BITMAP || kind == GGO_GRAY8_BITMAP;
    if (kind != GGO_METRICS && kind != GGO_NATIVE && kind != GGO_BEZIER && !bitmap) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return GDI_ERROR;
    }
    std::lock_guard<std::mutex> guard(FaceLock());
    // A character the font does not map gives glyph 0, the font's missing glyph.
    FT_UInt glyph = (format & GGO_GLYPH_INDEX) ? ch : FT_Get_Char_Index(face->face, ch);
    const bool identity = mat->eM11.value == 1 && mat->eM11.fract == 0 && mat->eM22.value == 1 && mat->eM22.fract == 0 &&
                          mat->eM12.value == 0 && mat->eM12.fract == 0 && mat->eM21.value == 0 && mat->eM21.fract == 0;
    std::vector<uint8_t> embedded;
    // A stored bitmap can be neither transformed nor stretched, so it serves only under the
    // identity matrix and with equal pixels per em both ways.
    if (kind == GGO_BITMAP && identity && face->XEm() == face->em && EmbeddedBitmap(face->face, glyph, face->em, metrics, &embedded)) {
        const DWORD needed = static_cast<DWORD>(embedded.size());
        if (!buffer || !size || !needed)
            return needed;
        if (size < needed) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return GDI_ERROR;
        }
        std::memcpy(buffer, embedded.data(), needed);
        return needed;
    }
    if (FT_Load_Glyph(face->face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
        face->face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return GDI_ERROR;
    FT_GlyphSlot slot = face->face->glyph;
    // FT_Matrix lists xx, xy, yx, yy, so eM21 comes second: x' = eM11*x + eM21*y.
    FT_Matrix m{FixedToInt(mat->eM11), FixedToInt(mat->eM21), FixedToInt(mat->eM12), FixedToInt(mat->eM22)};
    FT_Outline_Transform(&slot->outline, &m);
    // Transforming the outline moves only its points, so the advance is turned separately.
    FT_Vector advance = slot->advance;
    FT_Vector_Transform(&advance, &m);
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // Rounds outwards to whole pixels so that no edge is cut: xMin -10 gives -1 and xMax 650 gives
    // 11, a width of 12.
    long left = static_cast<long>(std::floor(box.xMin / 64.0)), right = static_cast<long>(std::ceil(box.xMax / 64.0));
    long bottom = static_cast<long>(std::floor(box.yMin / 64.0)), top = static_cast<long>(std::ceil(box.yMax / 64.0));
    // An outline without points, such as a space, gets a zero box, which the metrics then report
    // as 1 by 1.
    if (slot->outline.n_points == 0)
        left = right = bottom = top = 0;
    metrics->gmBlackBoxX = static_cast<UINT>(std::max(1L, right - left));
    metrics->gmBlackBoxY = static_cast<UINT>(std::max(1L, top - bottom));
    // The origin is the box's top left corner, with y growing upwards from the baseline.
    metrics->gmptGlyphOrigin = POINT{static_cast<LONG>(left), static_cast<LONG>(top)};
    metrics->gmCellIncX = static_cast<SHORT>((advance.x + 32) >> 6);
    metrics->gmCellIncY = static_cast<SHORT>((advance.y + 32) >> 6);
    if (kind == GGO_METRICS)
        return 0;
    if (bitmap) {
        if (slot->outline.n_points == 0)
            return 0;  // nothing to draw (a space)
        std::vector<uint8_t> bits = GlyphBitmap(slot->library, slot->outline, kind, left, bottom, metrics->gmBlackBoxX, metrics->gmBlackBoxY);
        const DWORD needed = static_cast<DWORD>(bits.size());
        if (!buffer || !size)
            return needed;
        if (size < needed) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return GDI_ERROR;
        }
        std::memcpy(buffer, bits.data(), needed);
        return needed;
    }
    OutlineWriter writer(kind == GGO_BEZIER);
    FT_Outline_Funcs funcs{&OutlineWriter::MoveTo, &OutlineWriter::LineTo, &OutlineWriter::ConicTo,
                           &OutlineWriter::CubicTo, 0, 0};
    if (FT_Outline_Decompose(&slot->outline, &funcs, &writer))
        return GDI_ERROR;
    // Without this the last contour would keep a size of 0 and any redundant closing line.
    writer.EndContour();
    DWORD needed = static_cast<DWORD>(writer.bytes.size());
    if (!buffer || !size)
        return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return GDI_ERROR;
    }
    std::memcpy(buffer, writer.bytes.data(), needed);
    return needed;
}

// Reads a slice of a font table, or returns the bytes left from the offset when there is no
// buffer. The tag's bytes are reversed for FreeType: "head" arrives as 0x64616568 and becomes
// 0x68656164. A tag of 0 stands for the whole font file.
DWORD WINAPI GetFontData(HDC hdc, DWORD table, DWORD offset, LPVOID buffer, DWORD size) {
    auto dc = GetDc(hdc);
    if (!dc)
        return GDI_ERROR;
    auto face = FaceFor(*dc);
    if (!face)
        return GDI_ERROR;
    // The caller writes the tag in file byte order; FreeType wants it big-endian.
    FT_ULong tag = ((table & 0xFF) << 24) | ((table & 0xFF00) << 8) | ((table >> 8) & 0xFF00) | (table >> 24);
    std::lock_guard<std::mutex> guard(FaceLock());
    FT_ULong length = 0;
    // With a null buffer and a length of 0, FreeType only reports the table's length.
    if (FT_Load_Sfnt_Table(face->face, tag, 0, nullptr, &length))
        return GDI_ERROR;
    // Keeps the unsigned subtraction below from wrapping. An offset right at the end is allowed
    // and leaves 0 bytes.
    if (offset > length)
        return GDI_ERROR;
    FT_ULong available = length - offset;
    if (!buffer || !size)
        return static_cast<DWORD>(available);
    // Only the asked slice is read: readers walk a table in many small reads.
    FT_ULong n = std::min<FT_ULong>(available, size);
    // A length of 0 must not reach FreeType, which would take it as a question for the table's
    // length.
    if (n == 0)
        return 0;
    if (FT_Load_Sfnt_Table(face->face, tag, offset, static_cast<FT_Byte*>(buffer), &n))
        return GDI_ERROR;
    return static_cast<DWORD>(n);
}

UINT WINAPI GetOutlineTextMetricsA(HDC hdc, UINT size, OUTLINETEXTMETRICA* otm) {
    auto dc = GetDc(hdc);
    if (!dc)
        return 0;
    if (!otm)
        return sizeof(OUTLINETEXTMETRICA);
    if (size < sizeof(OUTLINETEXTMETRICA))
        return 0;
    // Filled locally and copied out at the end, so an early failure leaves the caller's structure
    // untouched.
    OUTLINETEXTMETRICA out{};
    if (!GetTextMetricsA(hdc, &out.otmTextMetrics))
        return 0;
    auto face = FaceFor(*dc);
    std::lock_guard<std::mutex> guard(FaceLock());
    FT_Face f = face->face;
    // Pixels per font unit: at 16 pixels per em and 2048 units, 1466 units come to 11.45 and round
    // to 11. The fallback avoids a division by zero for faces that state no units.
    const double scale = double(face->em) / (f->units_per_EM ? f->units_per_EM : 2048);
    auto px = [&](double units) { return static_cast<int>(std::lround(units * scale)); };
    out.otmSize = sizeof out;
    out.otmEMSquare = f->units_per_EM;
    // These tables belong to the face and are not freed here. Either is null when the font lacks
    // it, and its fields then stay 0.
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    TT_Postscript* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
    if (os2) {
        out.otmfsSelection = os2->fsSelection;
        out.otmfsType = os2->fsType;
        out.otmAscent = px(os2->sTypoAscender);
        out.otmDescent = px(os2->sTypoDescender);
        // Clamped because the field is unsigned and a negative gap would turn into a huge one.
        out.otmLineGap = static_cast<UINT>(std::max(0, px(os2->sTypoLineGap)));
        out.otmsCapEmHeight = static_cast<UINT>(std::max(0, px(os2->sCapHeight)));
        out.otmsXHeight = static_cast<UINT>(std::max(0, px(os2->sxHeight)));
        out.otmsStrikeoutSize = static_cast<UINT>(std::max(1, px(os2->yStrikeoutSize)));
        out.otmsStrikeoutPosition = px(os2->yStrikeoutPosition);
        std::memcpy(&out.otmPanoseNumber, os2->panose, sizeof out.otmPanoseNumber);
    }
    out.otmsCharSlopeRise = 1;
    out.otmrcFontBox = RECT{px(f->bbox.xMin), px(f->bbox.yMax), px(f->bbox.xMax), px(f->bbox.yMin)};
    out.otmMacAscent = px(f->ascender);
    out.otmMacDescent = px(f->descender);
    // FreeType's descender is negative below the baseline, so adding it takes the descent off:
    // 2400 - 1900 - 400 leaves a gap of 100 units.
    out.otmMacLineGap = static_cast<UINT>(std::max(0, px(f->height - f->ascender + f->descender)));
    if (post) {
        out.otmItalicAngle = static_cast<int>((post->italicAngle >> 16) * 10);
        out.otmsUnderscoreSize = std::max(1, px(post->underlineThickness));
        out.otmsUnderscorePosition = px(post->underlinePosition);
    }
    std::memcpy(otm, &out, sizeof out);
    return sizeof out;
}

}  // extern "C"
