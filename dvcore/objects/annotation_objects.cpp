// The annotation objects: their stored forms, drawing, bounds and hit tests.
#include "annotation_objects.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "color.h"
#include "doc_base.h"
#include "draw_geometry.h"
#include "draw_primitives.h"
#include "encoded_record.h"
#include "measuring_dc.h"
#include "object_factory.h"
#include "record_document.h"
#include "resource_module.h"
#include "stored_object.h"
#include "win32_wrappers.h"

namespace {

// The pointer is borrowed, so the host structure must stay alive while it is set. Null means no
// host, and each use of a host function tests for that.
std::atomic<const PDAnnotationHost*> g_annotationHost{nullptr};

const PDAnnotationHost* AnnotationHost() {
    return g_annotationHost.load(std::memory_order_acquire);
}

// The archive deals in unsigned words; the cast restores the sign of coordinates left of or above
// the origin.
SHORT ReadShort(CPDArchive& ar) {
    WORD value = 0;
    ar.ReadWord(value);
    return static_cast<SHORT>(value);
}

void WriteShort(CPDArchive& ar, SHORT value) {
    ar.WriteWord(static_cast<WORD>(value));
}

void ReadColour(CPDArchive& ar, BYTE colour[3]) {
    ar.ReadByte(colour[0]).ReadByte(colour[1]).ReadByte(colour[2]);
}

void WriteColour(CPDArchive& ar, const BYTE colour[3]) {
    ar.WriteByte(colour[0]).WriteByte(colour[1]).WriteByte(colour[2]);
}

// units UTF-16 units, little-endian; the caller has checked that the bytes are there.
bool ReadUnits(CPDArchive& ar, DWORD units, std::u16string* out) {
    // The units are put together from single bytes, low byte first, so the result does not depend
    // on the machine's byte order: 0x41 0x00 becomes the letter A. A short read returns before out
    // is touched.
    std::vector<BYTE> bytes(static_cast<size_t>(units) * 2);
    if (units && ar.Read(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) {
        return false;
    }
    out->assign(units, u'\0');
    for (DWORD i = 0; i < units; ++i) {
        (*out)[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return true;
}

void WriteUnits(CPDArchive& ar, const std::u16string& text) {
    for (char16_t c : text) {
        ar.WriteWord(static_cast<WORD>(c));
    }
}

// Reads a length-prefixed string: its 32-bit length, then the units, all within left bytes.
bool ReadCountedString(CPDArchive& ar, int* left, std::u16string* out) {
    // left is the number of record bytes not yet used. It is lowered by the length field and by
    // the text, so a second string is measured against what the first one left.
    if (*left < 4) {
        return false;
    }
    DWORD units = 0;
    ar.ReadDWord(units);
    *left -= 4;
    // Halving left avoids doubling units, which could overflow: 0x80000001 units times 2 would
    // wrap to 2 and pass the test.
    if (units > static_cast<DWORD>(*left) / 2) {
        return false;
    }
    *left -= static_cast<int>(units * 2);
    return ReadUnits(ar, units, out);
}

// The first call asks for the size and the second one fills the string. As the length is passed
// explicitly, n counts no terminator. Empty text returns early because the system call treats a
// length of 0 as an error.
std::string ToAnsi(const std::u16string& text) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    const auto* wide = reinterpret_cast<LPCWSTR>(text.data());
    int n = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}

// Every drawing saves the context, draws unclipped with a transparent background, and puts
// the context back; the GDI objects made go after it.
class AnnoDrawFrame {
public:
    // SaveDC runs in the initialiser list, before the clip region and background mode are changed,
    // so that the saved state holds the caller's settings.
    explicit AnnoDrawFrame(HDC dc) : m_dc(dc), m_saved(SaveDC(dc)) {
        SelectClipRgn(dc, nullptr);
        SetBkMode(dc, TRANSPARENT);
    }
    ~AnnoDrawFrame() {
        // Restoring comes first because it deselects the pens and fonts made here; a GDI object
        // should not be deleted while it is still selected.
        RestoreDC(m_dc, m_saved);
        for (HGDIOBJ object : m_made) {
            DeleteObject(object);
        }
    }
    AnnoDrawFrame(const AnnoDrawFrame&) = delete;
    AnnoDrawFrame& operator=(const AnnoDrawFrame&) = delete;

    // Selects a made object and deletes it at the end; false when it was not made.
    bool Use(HGDIOBJ object) {
        if (!object) {
            return false;
        }
        // The object is recorded before it is selected, so the destructor deletes it whether or
        // not the selection worked.
        m_made.push_back(object);
        SelectObject(m_dc, object);
        return true;
    }
    // For brushes and regions that are passed to calls directly: they are deleted with the frame
    // but not selected into the context.
    void Own(HGDIOBJ object) {
        if (object) {
            m_made.push_back(object);
        }
    }
    // A negative stored width becomes 0, which GDI draws as a line one pixel wide.
    bool SolidPen(int width, COLORREF colour) { return Use(CreatePen(PS_SOLID, std::max(width, 0), colour)); }

private:
    HDC m_dc;
    int m_saved;
    std::vector<HGDIOBJ> m_made;
};

// The head is filled as a region, so the pen adds no outline to it. The region goes to the frame,
// while the brush stays the caller's, because a line with two heads uses the same brush twice.
void FillArrowHead(HDC dc, AnnoDrawFrame& frame, POINT from, POINT to, HBRUSH brush) {
    POINT head[3];
    if (!brush || !PDComputeArrowHead(from, to, head, kPDAnnoArrowLength, kPDAnnoArrowHalfWidth)) {
        return;
    }
    HRGN region = CreatePolygonRgn(head, 3, WINDING);
    frame.Own(region);
    if (region) {
        FillRgn(dc, region, brush);
    }
}

// Stroke points are 32-bit: the grown sides stop at the ends of the range.
LONG Grown(LONG side, int64_t by) {
    // The sum is taken in 64 bits and clamped before the cast, so a side at the end of the 32-bit
    // range stays there instead of wrapping to the other end.
    return static_cast<LONG>(std::clamp<int64_t>(side + by, INT32_MIN, INT32_MAX));
}

// A negative by shrinks the rectangle and may carry its sides past each other; the ellipse hit
// test checks for that. by is widened before it is negated, so that even the smallest int can be
// negated.
RECT Inflated(RECT r, int by) {
    return RECT{Grown(r.left, -static_cast<int64_t>(by)), Grown(r.top, -static_cast<int64_t>(by)), Grown(r.right, by),
                Grown(r.bottom, by)};
}

}  // namespace

// The release store pairs with the acquire load in AnnotationHost: a thread that sees the new
// pointer also sees the fields that were filled in before it was set.
void PDSetAnnotationHost(const PDAnnotationHost* host) {
    g_annotationHost.store(host, std::memory_order_release);
}

const PDAnnotationHost* PDGetAnnotationHost() {
    return AnnotationHost();
}

// ---- Common stored frame ----

bool CPDAnnotation::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    // The class decides the type, whatever type the stored header carried, so writing the object
    // again uses the type of the class that was made.
    m_header.m_type = m_classType;
    // The fields vary in length, so the distance moved from here tells how much of the body is
    // left for the owner.
    int start = ar.GetPosition();
    if (!ReadFields(ar, length, false)) {
        return false;
    }
    // The owner follows when the body still holds it; older writers left it out.
    if (length - (ar.GetPosition() - start) >= kPDOwnerBytes) {
        ar.ReadDWord(m_ownerId);
    }
    return true;
}

// The order must match ReadBody: header, the fields of the class, then the owner as the last
// value.
bool CPDAnnotation::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, LengthWidth());
    WriteFields(ar, false);
    ar.WriteDWord(m_ownerId);
    return true;
}

// The early form holds no owner, so m_ownerId is left as it was. The header gives the body's
// length, which limits the fields and also fixes where the next record starts.
bool CPDAnnotation::ReadEarly(CPDArchive& ar) {
    DWORD body = 0;
    if (!PDReadEarlyHeader(ar, m_header, &body)) {
        return false;
    }
    m_header.m_type = m_classType;
    int start = ar.GetPosition();
    if (!ReadFields(ar, static_cast<int>(body), true)) {
        return false;
    }
    // Bytes past the fields belong to this record still.
    ar.Seek(kPDSeekBegin, start + static_cast<int>(body));
    return true;
}

bool CPDAnnotation::WriteEarly(CPDArchive& ar) {
    // The fields are written through a callback, so that the early header is handled in one place
    // for every class. The flag true selects the early layout, which differs for the pointer's
    // name.
    PDWriteEarlyRecord(ar, m_header, LengthWidth(), [&] { WriteFields(ar, true); });
    return true;
}

// ---- Shape marks ----

void CPDAnnoBase::SetRecord(const PDAnnoShapeRecord& record) {
    m_record = record;
}

// Takes 14 bytes: the mode, five 16-bit values and three colour bytes. Anything after them is left
// in the archive for the caller, which looks there for the owner.
bool CPDAnnoBase::ReadFields(CPDArchive& ar, int length, bool) {
    if (length < kPDShapeFieldBytes) {
        return false;
    }
    ar.ReadByte(m_record.mode);
    m_record.x1 = ReadShort(ar);
    m_record.y1 = ReadShort(ar);
    m_record.x2 = ReadShort(ar);
    m_record.y2 = ReadShort(ar);
    m_record.penWidth = ReadShort(ar);
    ReadColour(ar, m_record.color);
    return true;
}

// The sequence is the stored layout and must stay in step with ReadFields.
void CPDAnnoBase::WriteFields(CPDArchive& ar, bool) {
    ar.WriteByte(m_record.mode);
    WriteShort(ar, m_record.x1);
    WriteShort(ar, m_record.y1);
    WriteShort(ar, m_record.x2);
    WriteShort(ar, m_record.y2);
    WriteShort(ar, m_record.penWidth);
    WriteColour(ar, m_record.color);
}

// The stored corners keep the order in which the mark was drawn, since an arrow needs its
// direction, so x1 may be greater than x2. Code that needs ordered sides takes this copy and
// leaves the record alone.
RECT CPDAnnoBase::Normalised() const {
    return RECT{std::min(m_record.x1, m_record.x2), std::min(m_record.y1, m_record.y2),
                std::max(m_record.x1, m_record.x2), std::max(m_record.y1, m_record.y2)};
}

// The box grows by the full pen width on each side, which is more than the half width that the
// stroke reaches past its line.
void CPDAnnoBase::GetBoundRect(RECT* out) {
    if (out) {
        *out = Inflated(Normalised(), m_record.penWidth);
    }
}

// An arrow takes five times the pen width as its margin: a width of 10 moves each side out by 50.
void CPDAnnoArrowLine::GetBoundRect(RECT* out) {
    if (out) {
        *out = Inflated(Normalised(), 5 * m_record.penWidth);
    }
}

// Mode 0 is a plain line, mode 1 adds the head for the direction from the first to the second
// point, and mode 2 or more also adds the head for the opposite direction.
void CPDAnnoArrowLine::Draw(HDC* dc, int) {
    if (!dc || !*dc) {
        return;
    }
    HDC h = *dc;
    AnnoDrawFrame frame(h);
    frame.SolidPen(m_record.penWidth, Colour());
    POINT first{m_record.x1, m_record.y1};
    POINT second{m_record.x2, m_record.y2};
    MoveToEx(h, first.x, first.y, nullptr);
    LineTo(h, second.x, second.y);
    if (m_record.mode >= 1) {
        HBRUSH brush = CreateSolidBrush(Colour());
        frame.Own(brush);
        FillArrowHead(h, frame, first, second, brush);
        if (m_record.mode >= 2) {
            FillArrowHead(h, frame, second, first, brush);
        }
    }
}

bool CPDAnnoArrowLine::HitTest(int x, int y, int) {
    return PDHitTestSegment(m_record.x1, m_record.y1, m_record.x2, m_record.y2, x, y, Tolerance());
}

void CPDAnnoRect::Draw(HDC* dc, int) {
    if (!dc || !*dc) {
        return;
    }
    AnnoDrawFrame frame(*dc);
    frame.SolidPen(m_record.penWidth, Colour());
    // The null brush leaves the inside unpainted, so the page shows through. It is a stock object
    // and is therefore not handed to the frame for deletion.
    SelectObject(*dc, GetStockObject(NULL_BRUSH));
    Rectangle(*dc, m_record.x1, m_record.y1, m_record.x2, m_record.y2);
}

// Tests the four sides one after the other, so a click well inside the frame misses it. The
// corners may be in either order, since each side is tested as a segment between two points.
bool CPDAnnoRect::HitTest(int x, int y, int) {
    const PDAnnoShapeRecord& r = m_record;
    const int t = Tolerance();
    return PDHitTestSegment(r.x1, r.y1, r.x2, r.y1, x, y, t) || PDHitTestSegment(r.x2, r.y2, r.x2, r.y1, x, y, t) ||
           PDHitTestSegment(r.x2, r.y2, r.x1, r.y2, x, y, t) || PDHitTestSegment(r.x1, r.y1, r.x1, r.y2, x, y, t);
}

void CPDAnnoEllipse::Draw(HDC* dc, int) {
    if (!dc || !*dc) {
        return;
    }
    AnnoDrawFrame frame(*dc);
    frame.SolidPen(m_record.penWidth, Colour());
    SelectObject(*dc, GetStockObject(NULL_BRUSH));
    Ellipse(*dc, m_record.x1, m_record.y1, m_record.x2, m_record.y2);
}

namespace {

// Whether the point lies in the ellipse of the rectangle; an empty rectangle holds none.
bool InEllipse(const RECT& r, double x, double y) {
    // The sides are subtracted as doubles, so that a rectangle as wide as the 32-bit range does
    // not overflow.
    const double a = (static_cast<double>(r.right) - r.left) / 2;
    const double b = (static_cast<double>(r.bottom) - r.top) / 2;
    if (a <= 0 || b <= 0) {
        return false;
    }
    const double dx = (x - (static_cast<double>(r.left) + a)) / a;
    const double dy = (y - (static_cast<double>(r.top) + b)) / b;
    // Offsets from the centre are measured in half axes, so the rim lies at 1. For a rectangle
    // 0..10 by 0..20 the point 5,20 gives 0 and 1, and it counts as inside.
    return dx * dx + dy * dy <= 1.0;
}

// The division cuts toward zero, so up to three units of each side are lost.
RECT Quarter(const RECT& r) {
    return RECT{r.left / 4, r.top / 4, r.right / 4, r.bottom / 4};
}

}  // namespace

// The ring between the ellipse grown and shrunk by the tolerance, at a quarter of the
// coordinates; computed rather than made as regions, which a page-sized ellipse makes huge.
bool CPDAnnoEllipse::HitTest(int x, int y, int) {
    // For an ellipse in 0,0,400,200 and tolerance 20, the quartered rectangles are -5,-5,105,55
    // and 5,5,95,45. The point 0,100 becomes 0,25, which is inside the outer and outside the inner
    // ellipse, so it hits. The centre 200,100 is inside both and misses.
    const RECT r = Normalised();
    const int t = Tolerance();
    const RECT grown = Inflated(r, t);
    POINT p{x, y};
    if (!PtInRect(&grown, p)) {
        return false;
    }
    // The division is done in integers, so the point is cut to whole quarters in the same way as
    // the rectangles.
    const double qx = x / 4;
    const double qy = y / 4;
    if (!InEllipse(Quarter(grown), qx, qy)) {
        return false;
    }
    const RECT shrunk = Inflated(r, -t);
    // When the tolerance is at least half the width or height, the shrunk sides meet or cross and
    // there is no hole; the whole grown ellipse then counts as a hit.
    const bool hasInner = shrunk.left < shrunk.right && shrunk.top < shrunk.bottom;
    return !hasInner || !InEllipse(Quarter(shrunk), qx, qy);
}

bool CPDAnnoCheckMark::MarkPoints(POINT out[3]) const {
    // The mode counts quarter turns, so 2 means 180 degrees. A mode above 3 has no shape, and the
    // mark is then neither drawn nor hit.
    if (m_record.mode > 3) {
        return false;
    }
    RECT r = Normalised();
    CheckMarkPoints(POINT{r.left, r.top}, POINT{r.right, r.bottom}, m_record.mode * 90, out);
    return true;
}

void CPDAnnoCheckMark::Draw(HDC* dc, int) {
    POINT mark[3];
    if (!dc || !*dc || !MarkPoints(mark)) {
        return;
    }
    AnnoDrawFrame frame(*dc);
    frame.SolidPen(m_record.penWidth, Colour());
    Polyline(*dc, mark, 3);
}

// The mark consists of two strokes that share the middle point, and each is tested as a segment.
bool CPDAnnoCheckMark::HitTest(int x, int y, int) {
    POINT m[3];
    if (!MarkPoints(m)) {
        return false;
    }
    const int t = Tolerance();
    return PDHitTestSegment(m[0].x, m[0].y, m[1].x, m[1].y, x, y, t) ||
           PDHitTestSegment(m[1].x, m[1].y, m[2].x, m[2].y, x, y, t);
}

// The diagonals join the stored corners directly; swapping x1 with x2 or y1 with y2 gives the same
// cross.
void CPDAnnoCrossMark::Draw(HDC* dc, int) {
    if (!dc || !*dc) {
        return;
    }
    HDC h = *dc;
    AnnoDrawFrame frame(h);
    frame.SolidPen(m_record.penWidth, Colour());
    MoveToEx(h, m_record.x1, m_record.y1, nullptr);
    LineTo(h, m_record.x2, m_record.y2);
    MoveToEx(h, m_record.x1, m_record.y2, nullptr);
    LineTo(h, m_record.x2, m_record.y1);
}

bool CPDAnnoCrossMark::HitTest(int x, int y, int) {
    const PDAnnoShapeRecord& r = m_record;
    const int t = Tolerance();
    return PDHitTestSegment(r.x1, r.y1, r.x2, r.y2, x, y, t) || PDHitTestSegment(r.x1, r.y2, r.x2, r.y1, x, y, t);
}

// ---- Strokes ----

size_t CPDAnnoPolyline::UsedPoints() const {
    // The stored count and the points held can differ, so the smallest of both and INT_MAX is
    // used: a count of 5 with 3 points gives 3. The last limit is there because Polyline takes an
    // int. Drawing, writing, bounds and hit tests go through this number.
    return std::min<size_t>({m_record.count, m_points.size(), size_t(INT_MAX)});
}

// The record's count is not changed here, and the bounds cover the points that UsedPoints allows.
// The count must therefore be set first, as ReadFields does.
void CPDAnnoPolyline::SetPoints(const std::vector<POINT>& points) {
    m_points = points;
    ComputeBounds();
}

void CPDAnnoPolyline::ComputeBounds() {
    const size_t count = UsedPoints();
    // With fewer than two points there is no line, and the earlier bounds are kept.
    if (count < 2) {
        return;
    }
    RECT bounds{m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y};
    for (size_t i = 1; i < count; ++i) {
        bounds.left = std::min(bounds.left, m_points[i].x);
        bounds.top = std::min(bounds.top, m_points[i].y);
        bounds.right = std::max(bounds.right, m_points[i].x);
        bounds.bottom = std::max(bounds.bottom, m_points[i].y);
    }
    m_bounds = bounds;
}

void CPDAnnoPolyline::GetBoundRect(RECT* out) {
    if (out) {
        *out = Inflated(m_bounds, m_record.penWidth);
    }
}

// The point count never reaches past the bytes the record holds.
bool CPDAnnoPolyline::ReadFields(CPDArchive& ar, int length, bool) {
    if (length < kPDStrokeFieldBytes) {
        return false;
    }
    ar.ReadByte(m_record.mode);
    m_record.penWidth = ReadShort(ar);
    ReadColour(ar, m_record.color);
    DWORD count = 0;
    ar.ReadDWord(count);
    // The count is compared with the number of points that fit in the remaining bytes, so no
    // multiplication can overflow and the vector below cannot be made larger than the record
    // justifies.
    if (count > static_cast<DWORD>(length - kPDStrokeFieldBytes) / kPDPointBytes) {
        return false;
    }
    // Set before SetPoints, whose bounds depend on it.
    m_record.count = count;
    std::vector<POINT> points(count);
    for (POINT& point : points) {
        DWORD x = 0;
        DWORD y = 0;
        ar.ReadDWord(x).ReadDWord(y);
        point.x = static_cast<LONG>(x);
        point.y = static_cast<LONG>(y);
    }
    SetPoints(points);
    return true;
}

void CPDAnnoPolyline::WriteFields(CPDArchive& ar, bool) {
    // The usable count is written and not the stored one, so the number in the record matches the
    // points that follow it.
    const DWORD count = static_cast<DWORD>(UsedPoints());
    ar.WriteByte(m_record.mode);
    WriteShort(ar, m_record.penWidth);
    WriteColour(ar, m_record.color);
    ar.WriteDWord(count);
    for (DWORD i = 0; i < count; ++i) {
        ar.WriteDWord(static_cast<DWORD>(m_points[i].x)).WriteDWord(static_cast<DWORD>(m_points[i].y));
    }
}

void CPDAnnoPolyline::Draw(HDC* dc, int) {
    const size_t count = UsedPoints();
    if (!dc || !*dc || count < 2) {
        return;
    }
    HDC h = *dc;
    AnnoDrawFrame frame(h);
    if (!frame.SolidPen(m_record.penWidth, RGB(m_record.color[0], m_record.color[1], m_record.color[2]))) {
        return;
    }
    // A highlighter that is not opaque shows the page through its stroke; the frame puts the
    // mix mode back.
    if (GetType() == kPDTypeAnnoHighlighter) {
        // R2_MASKPEN combines pen and page with a bitwise AND: white paper takes the pen's colour,
        // while black text stays black under the stroke.
        SetROP2(h, m_record.mode == 0 ? R2_MASKPEN : R2_COPYPEN);
    }
    Polyline(h, m_points.data(), static_cast<int>(count));
}

bool CPDAnnoPolyline::HitTest(int x, int y, int) {
    const size_t count = UsedPoints();
    if (count < 2) {
        return false;
    }
    // A highlighter is wide and light: it takes half its width, not ten times that.
    const int half = m_record.penWidth / 2;
    // A pen width of 20 gives a tolerance of 10 for a highlighter and 100 for a freehand stroke. A
    // width of 1 halves to 0 in integers, so the tolerance is 0 for both.
    const int t = GetType() == kPDTypeAnnoHighlighter ? half : half * 10;
    for (size_t i = 1; i < count; ++i) {
        if (PDHitTestSegment(m_points[i - 1].x, m_points[i - 1].y, m_points[i].x, m_points[i].y, x, y, t)) {
            return true;
        }
    }
    return false;
}

// ---- Text ----

int CPDAnnoText::GetDataSize() {
    return static_cast<int>(m_face.size() + m_text.size()) + kPDAnnoTextDataSize;
}

// The carried values are not used by the drawing; they are read so that writing the object again
// gives them back unchanged.
bool CPDAnnoText::ReadFields(CPDArchive& ar, int length, bool) {
    if (length < kPDTextFieldBytes) {
        return false;
    }
    PDAnnoTextRecord& r = m_record;
    ar.ReadByte(r.mode);
    ReadColour(ar, r.color);
    r.x = ReadShort(ar);
    r.y = ReadShort(ar);
    r.carried1 = ReadShort(ar);
    r.carried2 = ReadShort(ar);
    r.fontHeight = ReadShort(ar);
    ar.ReadByte(r.charset);
    r.carried3 = ReadShort(ar);
    r.carried4 = ReadShort(ar);
    r.carried5 = ReadShort(ar);
    r.weight = ReadShort(ar);
    ar.ReadByte(r.style);
    r.orientation = ReadShort(ar);
    // Lengths are checked against the record before anything is allocated for them.
    int left = length - kPDTextFieldBytes;
    // The face name comes before the text, and the second read is skipped when the first one
    // fails. Both lower the same left, so together they cannot exceed the record.
    return ReadCountedString(ar, &left, &m_face) && ReadCountedString(ar, &left, &m_text);
}

// Writes the fields in the order in which ReadFields takes them. Each length counts UTF-16 units
// and not bytes.
void CPDAnnoText::WriteFields(CPDArchive& ar, bool) {
    const PDAnnoTextRecord& r = m_record;
    ar.WriteByte(r.mode);
    WriteColour(ar, r.color);
    for (SHORT v : {r.x, r.y, r.carried1, r.carried2, r.fontHeight}) {
        WriteShort(ar, v);
    }
    ar.WriteByte(r.charset);
    for (SHORT v : {r.carried3, r.carried4, r.carried5, r.weight}) {
        WriteShort(ar, v);
    }
    ar.WriteByte(r.style);
    WriteShort(ar, r.orientation);
    ar.WriteDWord(static_cast<DWORD>(m_face.size()));
    WriteUnits(ar, m_face);
    ar.WriteDWord(static_cast<DWORD>(m_text.size()));
    WriteUnits(ar, m_text);
}

// Drawing also measures: m_bounds is set at the end from the extents of the lines. GetBoundRect
// and HitTest rely on it, so they answer for the last drawing and not for fields changed since.
void CPDAnnoText::Draw(HDC* dc, int) {
    if (!dc || !*dc) {
        return;
    }
    HDC h = *dc;
    const PDAnnoTextRecord& r = m_record;
    LOGFONTA font{};
    font.lfHeight = r.fontHeight;
    font.lfEscapement = r.orientation;
    font.lfOrientation = r.orientation;
    font.lfWeight = r.weight;
    font.lfItalic = (r.style & kPDAnnoTextItalic) ? 1 : 0;
    font.lfUnderline = (r.style & kPDAnnoTextUnderline) ? 1 : 0;
    font.lfStrikeOut = (r.style & kPDAnnoTextStrikeOut) ? 1 : 0;
    font.lfCharSet = r.charset;
    std::string face = ToAnsi(m_face);
    // The structure starts out zeroed and one byte is held back, so a name that is too long is cut
    // and still ends with a zero.
    std::strncpy(font.lfFaceName, face.c_str(), sizeof font.lfFaceName - 1);
    // Text too small to read is not drawn.
    if (PDLogicalToDeviceLength(h, r.fontHeight, false) < 5) {
        return;
    }
    AnnoDrawFrame frame(h);
    if (!frame.Use(CreateFontIndirectA(&font))) {
        return;
    }
    SetTextColor(h, RGB(r.color[0], r.color[1], r.color[2]));
    TEXTMETRICA metrics{};
    // The metrics are read after the font is selected; before that they would describe the
    // caller's font, and the line spacing would be wrong.
    GetTextMetricsA(h, &metrics);
    const int advance = metrics.tmHeight;
    const bool wide = GetWindowsFamily() > 3;
    int widest = 0;
    int tallest = 0;
    int lines = 0;
    size_t begin = 0;
    // Up to and including the end: each CR ends a line, the end ends the last.
    for (size_t i = 0; i <= m_text.size(); ++i) {
        // For the text ab, CR, cd, the first line covers units 0 and 1 and ends at index 2; the
        // second begins at 3 and is closed by the pass where i equals the size.
        if (i < m_text.size() && m_text[i] != u'\r') {
            continue;
        }
        const int count = static_cast<int>(std::min<size_t>(i - begin, INT_MAX));
        if (count > 0) {
            // Lines far past the page are still placed without overflow.
            const int step = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(lines) * advance, -0x10000000,
                                                                  0x10000000));
            int lx = r.x;
            int ly = r.y;
            // The orientation is in tenths of a degree. At 900 the letters run upwards, so the
            // next line lies to the right; at 1800 it lies above and at 2700 to the left. Any
            // other angle steps downwards.
            switch (r.orientation) {
            case 900: lx += step; break;
            case 1800: ly -= step; break;
            case 2700: lx -= step; break;
            default: ly += step; break;
            }
            LONG extent = 0;
            // The wide call takes the UTF-16 units as they are. The other branch converts the line
            // first, and its count must then be that of the converted bytes, which can differ from
            // the number of units.
            if (wide) {
                extent = PDTabbedTextOutW(h, lx, ly, reinterpret_cast<const WCHAR*>(m_text.data() + begin), count, 0,
                                          nullptr, r.x);
            } else {
                std::string ansi = ToAnsi(m_text.substr(begin, static_cast<size_t>(count)));
                extent = PDTabbedTextOutA(h, lx, ly, ansi.data(), static_cast<int>(ansi.size()), 0, nullptr, r.x);
            }
            // The returned extent packs the width in the low word and the height in the high word.
            widest = std::max<int>(widest, LOWORD(extent));
            tallest = std::max<int>(tallest, HIWORD(extent));
        }
        // An empty line draws nothing but still counts, so two CRs in a row leave a blank line.
        ++lines;
        begin = i + 1;
    }
    // The depth is the number of lines times the tallest one: three lines of height 20 give 60,
    // blank lines included.
    const int depth = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(lines) * tallest, 0x10000000));
    // The box follows the writing direction from the stored point. At 900 it reaches up by the
    // widest line and right by the depth; at 1800 it reaches left and up.
    switch (r.orientation) {
    case 900: m_bounds = RECT{r.x, r.y - widest, r.x + depth, r.y}; break;
    case 1800: m_bounds = RECT{r.x - widest, r.y - depth, r.x, r.y}; break;
    case 2700: m_bounds = RECT{r.x - depth, r.y, r.x, r.y + widest}; break;
    default: m_bounds = RECT{r.x, r.y, r.x + widest, r.y + depth}; break;
    }
}

void CPDAnnoText::GetBoundRect(RECT* out) {
    if (out) {
        *out = RECT{static_cast<LONG>(m_bounds.left - kPDAnnoArrowHalfWidth),
                    static_cast<LONG>(m_bounds.top - kPDAnnoArrowHalfWidth),
                    static_cast<LONG>(m_bounds.right + kPDAnnoArrowHalfWidth),
                    static_cast<LONG>(m_bounds.bottom + kPDAnnoArrowHalfWidth)};
    }
}

// The whole box counts as a hit, including the space between the letters.
bool CPDAnnoText::HitTest(int x, int y, int) {
    RECT bounds;
    GetBoundRect(&bounds);
    return PtInRect(&bounds, POINT{x, y}) != FALSE;
}

// ---- Pointer ----

namespace {

// The spot and tag sizes are device pixels; the drawing code converts them to page units, so a
// pointer keeps its size on the screen when the page is zoomed.
constexpr int kSpotPixels = 24;
constexpr int kTagFontHeight = 13;
constexpr int kTagMaxTextWidth = 80;
constexpr COLORREF kKeyBlue = RGB(0, 0, 255);
constexpr COLORREF kKeyRed = RGB(255, 0, 0);
constexpr int kCursorPixels = 48;
constexpr UINT kCursorImage = 11300;
constexpr UINT kCursorMask = 11301;

// The caller owns the font. Measuring and drawing both take it from here, so the measured width
// fits the text that is drawn.
HFONT MakeTagFont() {
    LOGFONTA font{};
    font.lfHeight = kTagFontHeight;
    font.lfWeight = FW_BOLD;
    // The name is lettered in the system's own set, as the participants' names are typed.
    font.lfCharSet = static_cast<BYTE>(PDGetSystemCharset());
    font.lfQuality = DEFAULT_QUALITY;
    std::strncpy(font.lfFaceName, "Times New Roman", sizeof font.lfFaceName - 1);
    return CreateFontIndirectA(&font);
}

// Colour-set entries whose tags carry black text.
bool TakesBlackText(int index) {
    return index == 1 || index == 6 || index == 7 || index == 8 || index == 13;
}

// Gives the turn that cancels the page's rotation, in the range 0 to 359: a page turned by 90
// gives 270, and -90 is first brought to 270 and gives 90. Zero is handled apart, because 360 - 0
// would not match the tests for an unturned tag.
int ShownRotation() {
    const PDAnnotationHost* host = AnnotationHost();
    int degrees = host && host->pageRotation ? host->pageRotation() : 0;
    degrees %= 360;
    if (degrees < 0) {
        degrees += 360;
    }
    return degrees == 0 ? 0 : 360 - degrees;
}

// A memory context over a bitmap, both released at the end.
class TagCanvas {
public:
    TagCanvas(int width, int height) {
        HDC screen = CreateCompatibleDC(nullptr);
        m_dc = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        // The negative height makes the rows run from the top down.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        DeleteDC(screen);
        if (m_dc && m_bitmap) {
            // m_old is set only when both the context and the bitmap exist, so Ready needs no
            // other test.
            m_old = SelectObject(m_dc, m_bitmap);
        }
    }
    ~TagCanvas() {
        // The bitmap is deselected before it is deleted, and the context goes last.
        if (m_old) {
            SelectObject(m_dc, m_old);
        }
        if (m_bitmap) {
            DeleteObject(m_bitmap);
        }
        if (m_dc) {
            DeleteDC(m_dc);
        }
    }
    TagCanvas(const TagCanvas&) = delete;
    TagCanvas& operator=(const TagCanvas&) = delete;

    bool Ready() const { return m_old != nullptr; }
    HDC Dc() const { return m_dc; }
    HBITMAP Bitmap() const { return m_bitmap; }
    // Swaps in another bitmap (a turned copy), which the canvas then owns.
    void Replace(HBITMAP bitmap) {
        // The new bitmap is selected first, which frees the old one for deletion. m_old still
        // holds the context's first bitmap, so the destructor works as before.
        SelectObject(m_dc, bitmap);
        DeleteObject(m_bitmap);
        m_bitmap = bitmap;
    }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

}  // namespace

// The cut text and the measured flag belong to the old name; clearing them makes the next
// MeasureTag start from the new one.
void CPDAnnoPointer::SetName(const std::u16string& name) {
    m_name = name;
    m_shown.clear();
    m_measured = false;
}

void CPDAnnoPointer::SetColor(COLORREF colour) {
    SetColor24(m_record.color, colour);
}

bool CPDAnnoPointer::ReadFields(CPDArchive& ar, int length, bool early) {
    if (length < kPDPointerFieldBytes) {
        return false;
    }
    ReadColour(ar, m_record.color);
    m_record.x = ReadShort(ar);
    m_record.y = ReadShort(ar);
    ar.ReadByte(m_record.style);
    int left = length - kPDPointerFieldBytes;
    // In the early form the name has no size of its own and takes the rest of the body. In the
    // later form a 32-bit byte count comes first, because the owner may follow the name.
    DWORD size = static_cast<DWORD>(left);
    if (!early) {
        if (left < 4) {
            return false;
        }
        ar.ReadDWord(size);
        left -= 4;
        // The name's size is checked against the record before anything is allocated.
        if (size > static_cast<DWORD>(left)) {
            return false;
        }
    }
    std::u16string name;
    if (!ReadUnits(ar, size / 2, &name)) {
        return false;
    }
    // An odd size leaves one byte over: 7 bytes give three units and a skipped byte, so that the
    // archive stands exactly at the end of the name.
    if (size % 2) {
        BYTE skipped = 0;
        ar.ReadByte(skipped);
    }
    SetName(name);
    return true;
}

void CPDAnnoPointer::WriteFields(CPDArchive& ar, bool early) {
    WriteColour(ar, m_record.color);
    WriteShort(ar, m_record.x);
    WriteShort(ar, m_record.y);
    ar.WriteByte(m_record.style);
    if (!early) {
        // The size is in bytes, two for each unit, as ReadFields expects. The early form leaves it
        // out because the record's length already gives it.
        ar.WriteDWord(static_cast<DWORD>(m_name.size() * 2));
    }
    WriteUnits(ar, m_name);
}

void CPDAnnoPointer::GetBoundRect(RECT* out) {
    if (out) {
        *out = RECT{static_cast<LONG>(m_bounds.left - kPDAnnoArrowLength),
                    static_cast<LONG>(m_bounds.top - kPDAnnoArrowLength),
                    static_cast<LONG>(m_bounds.right + kPDAnnoArrowLength),
                    static_cast<LONG>(m_bounds.bottom + kPDAnnoArrowLength)};
    }
}

// Gives the tag's size in pixels and the place of the text in it, and as a side effect prepares
// m_shown, the name as it will be lettered. Without a name, or without a context to measure in,
// the tag is 36 by 25.
PDPointerTag CPDAnnoPointer::MeasureTag() {
    PDPointerTag tag;
    if (m_name.empty()) {
        tag.width = 36;
        tag.height = 25;
        return tag;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        return PDPointerTag{36, 25, 0, 0};
    }
    HFONT font = MakeTagFont();
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    auto extentOf = [dc](const std::u16string& text) {
        std::string ansi = ToAnsi(text);
        SIZE size{};
        GetTextExtentPoint32A(dc, ansi.data(), static_cast<int>(ansi.size()), &size);
        return size;
    };
    // Cutting a name measures it repeatedly, so the result is kept until SetName clears the flag.
    if (!m_measured) {
        m_shown = m_name;
        // A long name is cut a character at a time behind three full stops.
        if (extentOf(m_shown).cx > kTagMaxTextWidth && m_shown.size() >= 3) {
            // The last three characters become full stops, then the one before the stops goes
            // until the text fits: Alexandria becomes Alexand... and then Alexan... if it is still
            // too wide. The loop stops when just the stops are left.
            m_shown.replace(m_shown.size() - 3, 3, u"...");
            while (m_shown.size() > 3 && extentOf(m_shown).cx > kTagMaxTextWidth) {
                m_shown.erase(m_shown.size() - 4, 1);
            }
        }
        m_measured = true;
    }
    SIZE extent = extentOf(m_shown);
    if (old) {
        SelectObject(dc, old);
    }
    if (font) {
        DeleteObject(font);
    }
    DeleteDC(dc);
    // The text height gets a fifth more as padding, and the tag is at least 25 high. A text 16
    // high gives 19, so the height is 25 and the text starts at (25 - 19) / 2 + 1 = 4.
    const int cy = static_cast<int>(extent.cy * 1.2);
    tag.width = extent.cx + 40;
    tag.height = cy > 24 ? cy : 25;
    tag.textX = 13;
    tag.textY = (tag.height - cy) / 2 + 1;
    return tag;
}

// The outline is a bar with an arrow tip at the right edge, halfway down. DrawNameTag places that
// tip on the recorded point, and turned copies keep it there.
void CPDAnnoPointer::DrawTag(HDC dc, int w, int h, COLORREF colour) {
    const POINT outline[10] = {{w - 1, (h - 1) / 2}, {w - 12, 1},     {w - 14, 1},     {w - 14, 6},
                               {0, 6},               {0, h - 7},      {w - 14, h - 7}, {w - 14, h - 2},
                               {w - 12, h - 2},      {w - 1, (h - 1) / 2}};
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HBRUSH brush = CreateSolidBrush(colour);
    // A pen or brush that could not be made leaves the context's current one in use, so there is
    // then nothing to put back.
    HGDIOBJ oldPen = pen ? SelectObject(dc, pen) : nullptr;
    HGDIOBJ oldBrush = brush ? SelectObject(dc, brush) : nullptr;
    Polygon(dc, outline, 10);
    if (oldPen) {
        SelectObject(dc, oldPen);
    }
    if (oldBrush) {
        SelectObject(dc, oldBrush);
    }
    if (pen) {
        DeleteObject(pen);
    }
    if (brush) {
        DeleteObject(brush);
    }
}

// Rings from white at the rim to the full colour at the middle, then a dot of the colour.
void CPDAnnoPointer::DrawSpot(HDC dc, int w, int h, COLORREF colour) {
    // The span below would be 0 for a width of 4, and the fade divides by it.
    if (w <= 4) {
        return;
    }
    // Without a pen the rings have no outline; GDI then fills one pixel less to the right and
    // below, which the + 1 in the ellipse makes up for.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    const int span = w - 4;
    // Ring 0 is white, and the ring at span / 2 has the full colour. With w 24 the span is 20, so
    // a component of 55 falls by 20 per ring: 255, 235 and so on down to 55 at ring 10.
    auto fade = [span](int c, int i) { return 255 - static_cast<int>((255.0 - c) * 2 / span * i); };
    for (int i = 0; i <= span / 2; ++i) {
        COLORREF ring = RGB(fade(GetRValue(colour), i), fade(GetGValue(colour), i), fade(GetBValue(colour), i));
        HBRUSH brush = CreateSolidBrush(ring);
        HGDIOBJ old = brush ? SelectObject(dc, brush) : nullptr;
        // Each ellipse is one pixel smaller on every side and covers the middle of the one before,
        // so the order must run from the rim inwards.
        Ellipse(dc, i, i, w - i + 1, h - i + 1);
        if (old) {
            SelectObject(dc, old);
        }
        if (brush) {
            DeleteObject(brush);
        }
    }
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old = brush ? SelectObject(dc, brush) : nullptr;
    // For w 24 the dot reaches from 10 to 15.
    Ellipse(dc, span / 2, span / 2, (w + 6) / 2, (w + 6) / 2);
    if (old) {
        SelectObject(dc, old);
    }
    if (brush) {
        DeleteObject(brush);
    }
    SelectObject(dc, oldPen);
}

// Copies a bitmap to the page and leaves out the pixels of the key colour. A 1-bit mask of the key
// pixels and a copy with those pixels blackened are made first; the page is then combined with the
// mask and after that with the copy. width and height are in pixels, x and y in page units.
void CPDAnnoPointer::BlitTransparent(HDC page, HDC reference, int x, int y, int width, int height, HBITMAP bitmap,
                                     int srcX, int srcY, COLORREF key) {
    if (!page || !bitmap || width <= 0 || height <= 0) {
        return;
    }
    // The pixel size in page units, measured from the page's origin.
    POINT size[2] = {{0, 0}, {width, height}};
    DPtoLP(page, size, 2);
    // Taking the difference of the two converted points removes the page's origin. In a mode whose
    // y axis points upwards, pageHeight comes out negative.
    const int pageWidth = size[1].x - size[0].x;
    const int pageHeight = size[1].y - size[0].y;
    HDC source = CreateCompatibleDC(reference);
    HDC maskDc = CreateCompatibleDC(reference);
    HDC imageDc = CreateCompatibleDC(reference);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP image = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (source && maskDc && imageDc && mask && image && reference) {
        // A bitmap already selected into the reference context is read from there.
        HGDIOBJ oldSource = SelectObject(source, bitmap);
        // Selecting fails when the bitmap is held by another context, as with a TagCanvas, which
        // keeps its own bitmap selected.
        HDC from = oldSource ? source : reference;
        HGDIOBJ oldMask = SelectObject(maskDc, mask);
        HGDIOBJ oldImage = SelectObject(imageDc, image);
        // The mask is set where the bitmap holds the key colour.
        const COLORREF oldFromBk = SetBkColor(from, key);
        BitBlt(maskDc, 0, 0, width, height, from, srcX, srcY, SRCCOPY);
        BitBlt(imageDc, 0, 0, width, height, from, srcX, srcY, SRCCOPY);
        SetBkColor(from, oldFromBk);
        // The image's key pixels are cleared, so that painting it leaves the page there.
        SetBkColor(imageDc, RGB(255, 255, 255));
        SetTextColor(imageDc, RGB(0, 0, 0));
        BitBlt(imageDc, 0, 0, width, height, maskDc, 0, 0, 0x220326);
        const COLORREF oldBk = SetBkColor(page, RGB(255, 255, 255));
        const COLORREF oldText = SetTextColor(page, RGB(0, 0, 0));
        // The AND keeps the page where the mask is white and blackens it where the picture goes;
        // the OR then adds the picture, whose key pixels are black and change nothing. The order
        // cannot be swapped, since the AND would wipe out the picture.
        StretchBlt(page, x, y, pageWidth, pageHeight, maskDc, 0, 0, width, height, SRCAND);
        StretchBlt(page, x, y, pageWidth, pageHeight, imageDc, 0, 0, width, height, SRCPAINT);
        SetBkColor(page, oldBk);
        SetTextColor(page, oldText);
        // The bitmaps leave their contexts here, so that they can be deleted below, and the
        // caller's bitmap is released without being deleted.
        if (oldSource) {
            SelectObject(source, oldSource);
        }
        SelectObject(maskDc, oldMask);
        SelectObject(imageDc, oldImage);
    }
    for (HBITMAP made : {mask, image}) {
        if (made) {
            DeleteObject(made);
        }
    }
    for (HDC made : {source, maskDc, imageDc}) {
        if (made) {
            DeleteDC(made);
        }
    }
}

// Builds the pointer's cursor picture in its colour. The caller owns the bitmap returned; null
// means that the bitmap or one of the two contexts could not be made. Missing resources do not
// fail: the picture then lacks the part they would have added.
HBITMAP CPDAnnoPointer::MakeCursorBitmap() const {
    HDC screen = GetDC(nullptr);
    HBITMAP cursor = CreateCompatibleBitmap(screen, kCursorPixels, kCursorPixels);
    HDC target = CreateCompatibleDC(screen);
    HDC source = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HBITMAP image = PDResource::LoadBitmap(kCursorImage);
    HBITMAP mask = PDResource::LoadBitmap(kCursorMask);
    // The mask as one bit a pixel: its white pixels are the set ones, whatever form the
    // resource holds.
    HBITMAP bits = mask ? CreateBitmap(kCursorPixels, kCursorPixels, 1, 1, nullptr) : nullptr;
    HDC bitsDc = bits ? CreateCompatibleDC(nullptr) : nullptr;
    if (cursor && target && source) {
        HGDIOBJ oldTarget = SelectObject(target, cursor);
        // A new bitmap has undefined contents. Black is the neutral start for the OR below, which
        // then gives the pure colour where no image was painted.
        PatBlt(target, 0, 0, kCursorPixels, kCursorPixels, BLACKNESS);
        if (image) {
            HGDIOBJ oldSource = SelectObject(source, image);
            BitBlt(target, 0, 0, kCursorPixels, kCursorPixels, source, 0, 0, SRCCOPY);
            SelectObject(source, oldSource);
        }
        if (bits && bitsDc) {
            HGDIOBJ oldSource = SelectObject(source, mask);
            HGDIOBJ oldBits = SelectObject(bitsDc, bits);
            // White source pixels become set bits in the 1-bit copy, whatever the colour depth of
            // the resource.
            SetBkColor(source, RGB(255, 255, 255));
            BitBlt(bitsDc, 0, 0, kCursorPixels, kCursorPixels, source, 0, 0, SRCCOPY);
            // The set pixels take the pointer's colour, the others leave the image alone.
            SetBkColor(target, Colour());
            SetTextColor(target, RGB(0, 0, 0));
            // Set bits arrive as the pointer's colour and clear bits as black. The OR leaves the
            // image unchanged under black and adds the colour elsewhere.
            BitBlt(target, 0, 0, kCursorPixels, kCursorPixels, bitsDc, 0, 0, SRCPAINT);
            SelectObject(bitsDc, oldBits);
            SelectObject(source, oldSource);
        }
        SelectObject(target, oldTarget);
    } else if (cursor) {
        DeleteObject(cursor);
        cursor = nullptr;
    }
    for (HBITMAP made : {image, mask, bits}) {
        if (made) {
            DeleteObject(made);
        }
    }
    for (HDC made : {target, source, bitsDc}) {
        if (made) {
            DeleteDC(made);
        }
    }
    return cursor;
}

void CPDAnnoPointer::DrawSpotOnPage(HDC dc) {
    const int s = PDDeviceToLogicalLength(dc, kSpotPixels, true);
    // The far sides are the near ones plus s, so the full size is kept when s is odd: 7 reaches
    // from 3 before the point to 4 after it. The bounds are set before the canvas is made and hold
    // even if that fails.
    m_bounds = RECT{m_record.x - s / 2, m_record.y - s / 2, m_record.x - s / 2 + s, m_record.y - s / 2 + s};
    TagCanvas canvas(kSpotPixels, kSpotPixels);
    if (!canvas.Ready()) {
        return;
    }
    // White is the transparent key here. The outermost ring is white too, so the spot fades into
    // the page without a square around it.
    PatBlt(canvas.Dc(), 0, 0, kSpotPixels, kSpotPixels, WHITENESS);
    DrawSpot(canvas.Dc(), kSpotPixels, kSpotPixels, Colour());
    BlitTransparent(dc, canvas.Dc(), m_bounds.left, m_bounds.top, kSpotPixels, kSpotPixels, canvas.Bitmap(), 0, 0,
                    RGB(255, 255, 255));
}

void CPDAnnoPointer::DrawNameTag(HDC dc, int rotation) {
    // MeasureTag must run before the text is drawn, since it fills m_shown.
    PDPointerTag tag = MeasureTag();
    const int lw = PDDeviceToLogicalLength(dc, tag.width, true);
    const int lh = PDDeviceToLogicalLength(dc, tag.height, false);
    const int x = m_record.x;
    const int y = m_record.y;
    // The recorded point stays in the middle of the edge with the arrow tip. With lw 100 and lh 30
    // an unturned tag covers x - 100 to x and y - 15 to y + 15; at 180 it lies to the right of the
    // point. At 90 and 270 width and height change places.
    switch (rotation) {
    case 90: m_bounds = RECT{x - lh / 2, y - lw, x - lh / 2 + lh, y}; break;
    case 180: m_bounds = RECT{x, y - lh / 2, x + lw, y - lh / 2 + lh}; break;
    case 270: m_bounds = RECT{x - lh / 2, y, x - lh / 2 + lh, y + lw}; break;
    default: m_bounds = RECT{x - lw, y - lh / 2, x, y - lh / 2 + lh}; break;
    }
    const PDAnnotationHost* host = AnnotationHost();
    const int entry = host && host->colorSetIndex ? host->colorSetIndex(Colour()) : -1;
    // The key must differ from the tag's own colour, or the tag would vanish with the background.
    // Entry 0 of the colour set takes blue and the others take red, as does a colour without an
    // entry or a missing host.
    const COLORREF key = entry == 0 ? kKeyBlue : kKeyRed;
    TagCanvas canvas(tag.width, tag.height);
    if (!canvas.Ready()) {
        return;
    }
    HBRUSH keyBrush = CreateSolidBrush(key);
    RECT all{0, 0, tag.width, tag.height};
    // The whole canvas takes the key colour before the tag is drawn on it, so what the outline
    // does not cover drops out in the copy to the page.
    if (keyBrush) {
        FillRect(canvas.Dc(), &all, keyBrush);
        DeleteObject(keyBrush);
    }
    DrawTag(canvas.Dc(), tag.width, tag.height, Colour());
    if (!m_shown.empty()) {
        HFONT font = MakeTagFont();
        HGDIOBJ old = font ? SelectObject(canvas.Dc(), font) : nullptr;
        SetBkMode(canvas.Dc(), TRANSPARENT);
        SetTextColor(canvas.Dc(), TakesBlackText(entry) ? RGB(0, 0, 0) : RGB(255, 255, 255));
        TextOutW(canvas.Dc(), tag.textX, tag.textY, reinterpret_cast<LPCWSTR>(m_shown.data()),
                 static_cast<int>(m_shown.size()));
        if (old) {
            SelectObject(canvas.Dc(), old);
        }
        if (font) {
            DeleteObject(font);
        }
    }
    int w = tag.width;
    int h = tag.height;
    if (rotation != 0) {
        // The turning is done by the host. Without it, or when it fails, nothing is painted,
        // though m_bounds has already been set for the turned tag.
        HBITMAP turned = host && host->rotateBitmap ? host->rotateBitmap(canvas.Bitmap(), rotation) : nullptr;
        if (!turned) {
            return;
        }
        // The canvas owns the turned bitmap from here and deletes the unturned one.
        canvas.Replace(turned);
        // A quarter turn exchanges width and height, while a half turn keeps them.
        if (rotation != 180) {
            std::swap(w, h);
        }
    }
    BlitTransparent(dc, canvas.Dc(), m_bounds.left, m_bounds.top, w, h, canvas.Bitmap(), 0, 0, key);
}

void CPDAnnoPointer::Draw(HDC* dc, int) {
    const PDAnnotationHost* host = AnnotationHost();
    // A printed page carries no pointers.
    if (!dc || !*dc || (host && host->isPrinting && host->isPrinting())) {
        return;
    }
    AnnoDrawFrame frame(*dc);
    // Any of the low six style bits selects the spot; the upper two bits are ignored. With those
    // six clear, the pointer is drawn as a name tag turned upright for the viewer.
    if (m_record.style & 0x3F) {
        DrawSpotOnPage(*dc);
    } else {
        DrawNameTag(*dc, ShownRotation());
    }
}

// ---- Encoded record ----

namespace {

constexpr DWORD kEncodedOneByteBelow = 200;
constexpr DWORD kEncodedTwoBytesBelow = 61440;

}  // namespace

void CPDEncodedAnnoObject::SetData(DWORD length, const void* bytes) {
    m_data.clear();
    // The record keeps its size in 16 bits, so the length is cut to that: 65536 would become 0 and
    // leave the data empty. WriteWrapped refuses larger sizes before it calls this.
    const WORD kept = static_cast<WORD>(length);
    if (kept == 0 || !bytes) {
        return;
    }
    const auto* first = static_cast<const BYTE*>(bytes);
    m_data.assign(first, first + kept);
}

// Gives the number of bytes for the record's length field. The limits lie below 256 and 65536
// because the record's length also counts the header and the size word: 199 data bytes still take
// one byte, 200 take two.
int CPDEncodedAnnoObject::LengthWidth() const {
    if (m_data.size() < kEncodedOneByteBelow) {
        return 1;
    }
    return m_data.size() < kEncodedTwoBytesBelow ? 2 : 4;
}

// The body is a 16-bit size and that many bytes. The size is checked against the body before
// memory is taken, and a short read leaves the data empty. A size of 0 is accepted here and
// refused later by CreateAnnotation.
bool CPDEncodedAnnoObject::ReadData(CPDArchive& ar, int length) {
    if (length < 2) {
        return false;
    }
    WORD size = 0;
    ar.ReadWord(size);
    if (size > length - 2) {
        return false;
    }
    if (size) {
        m_data.assign(size, 0);
        if (ar.Read(m_data.data(), size) != size) {
            m_data.clear();
            return false;
        }
    }
    return true;
}

bool CPDEncodedAnnoObject::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    return ReadData(ar, length);
}

bool CPDEncodedAnnoObject::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, LengthWidth());
    // The cast loses nothing, since both SetData and ReadData keep at most 65535 bytes.
    ar.WriteWord(static_cast<WORD>(m_data.size()));
    if (!m_data.empty()) {
        ar.Write(m_data.data(), static_cast<int>(m_data.size()));
    }
    return true;
}

bool CPDEncodedAnnoObject::ReadEarly(CPDArchive& ar) {
    DWORD body = 0;
    if (!PDReadEarlyHeader(ar, m_header, &body)) {
        return false;
    }
    int start = ar.GetPosition();
    if (!ReadData(ar, static_cast<int>(body))) {
        return false;
    }
    // The record may be longer than its data; moving to the end given by the header puts the
    // archive at the next record.
    ar.Seek(kPDSeekBegin, start + static_cast<int>(body));
    return true;
}

// Writes the same size word and data as WriteBody, but behind the early header.
bool CPDEncodedAnnoObject::WriteEarly(CPDArchive& ar) {
    PDWriteEarlyRecord(ar, m_header, LengthWidth(), [&] {
        ar.WriteWord(static_cast<WORD>(m_data.size()));
        if (!m_data.empty()) {
            ar.Write(m_data.data(), static_cast<int>(m_data.size()));
        }
    });
    return true;
}

// Writes an object's encoded bytes as one record under the object's own key and document. False
// without anything written tells the caller to store the object in its plain form.
bool CPDEncodedAnnoObject::WriteWrapped(CPDArchive& ar, CPDObject& object, const void* encoded, int size,
                                        BYTE mode) {
    // The data length is 16 bits: larger encodings go plainly.
    if (!encoded || size <= 0 || size > 0xFFFF) {
        return false;
    }
    CPDEncodedAnnoObject wrapper;
    wrapper.SetDocument(object.GetDocument());
    wrapper.SetKey(object.GetKey());
    wrapper.SetData(static_cast<DWORD>(size), encoded);
    return wrapper.Write(ar, mode);
}

namespace {

// A type outside this list gives null, and so does a failed allocation, so callers have one case
// to test. A new annotation class must be added here before it can be decoded.
CPDAnnotation* MakeAnnotation(WORD type) {
    switch (type) {
    case kPDTypeAnnoArrowLine: return new (std::nothrow) CPDAnnoArrowLine();
    case kPDTypeAnnoRect: return new (std::nothrow) CPDAnnoRect();
    case kPDTypeAnnoEllipse: return new (std::nothrow) CPDAnnoEllipse();
    case kPDTypeAnnoCheckMark: return new (std::nothrow) CPDAnnoCheckMark();
    case kPDTypeAnnoCrossMark: return new (std::nothrow) CPDAnnoCrossMark();
    case kPDTypeAnnoFreehand: return new (std::nothrow) CPDAnnoFreehand();
    case kPDTypeAnnoHighlighter: return new (std::nothrow) CPDAnnoHighlighter();
    case kPDTypeAnnoText: return new (std::nothrow) CPDAnnoText();
    case kPDTypeAnnoPointer: return new (std::nothrow) CPDAnnoPointer();
    default: return nullptr;
    }
}

}  // namespace

// Reads one encoded record, decodes its data and builds the annotation found inside. The caller
// owns the result. Null covers each kind of failure, from a missing document or codec to an inner
// record that cannot be read.
CPDObject* CPDEncodedAnnoObject::CreateAnnotation(CPDArchive& ar, CPDDocBase* doc, BYTE mode) {
    if (!doc) {
        return nullptr;
    }
    CPDEncodedAnnoObject record;
    record.SetDocument(doc);
    record.AttachDocument(doc);
    // Remembered so that a failed read can still be skipped by the record's length.
    const int start = ar.GetPosition();
    if (!record.Read(ar, mode)) {
        // The next record is read from its own start when this one's length can be trusted.
        const DWORD length = record.Header().m_recordLength;
        // The length is used only when the header was read completely and the record ends inside
        // the archive; otherwise the position stays where the failed read left it.
        if (record.Header().IsComplete() && length > 0 && length <= static_cast<DWORD>(ar.GetLength() - start)) {
            ar.Seek(kPDSeekBegin, start + static_cast<int>(length));
        }
        return nullptr;
    }
    if (record.m_data.empty()) {
        return nullptr;
    }
    const PDRecordCodec* codec = PDGetRecordCodec();
    if (!codec || !codec->decode) {
        return nullptr;
    }
    void* decoded = nullptr;
    int size = 0;
    const bool ok = codec->decode(record.m_data.data(), static_cast<int>(record.m_data.size()), &decoded, &size);
    // The decoder's buffer goes back to it on every path.
    std::unique_ptr<void, void (*)(void*)> held(decoded, codec->release ? codec->release : +[](void*) {});
    // Tested after held has taken the buffer, so that a decoder which fails but still hands out a
    // block gets it back too.
    if (!ok || !decoded || size <= 0) {
        return nullptr;
    }
    // held is declared before this archive and therefore destroyed after it, so the decoded bytes
    // outlive the reading.
    CPDMemArchive bytes(decoded, size, false);
    // The type is looked at first because it decides which class to make; that object then reads
    // the record itself.
    std::unique_ptr<CPDAnnotation> annotation(MakeAnnotation(PeekRecordType(bytes, doc, mode)));
    if (!annotation) {
        return nullptr;
    }
    // The document is set before Read, so that it is in place while the record is being read.
    annotation->SetDocument(doc);
    annotation->AttachDocument(doc);
    // A record that does not read whole is not taken from a peer half-made.
    if (!annotation->Read(bytes, mode)) {
        return nullptr;
    }
    // Ownership passes to the caller here; on the earlier returns the unique_ptr deletes the
    // annotation.
    return annotation.release();
}
