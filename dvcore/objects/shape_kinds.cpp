// The shape kinds' stored parts and their own operations.
#include "shape_kinds.h"
#include "drawing_constants.h"

#include "text_frame.h"
#include "text_frame_item.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "../graphics/auto_shape_adjustments.h"
#include "doc_base.h"
#include "object_table.h"
#include "shape_objects.h"

namespace {

// Size limit for one object table: AddObject starts a new table when the last one plus the new
// object would pass 32768 bytes; exactly 32768 still fits.
constexpr DWORD kTableSplitBytes = 0x8000;
constexpr DWORD kShapeTableKind = 2;
// Added to the table count, this acts as minus one in the 14 bits left above the key's shift: for
// one table, 0x4000 << 18 drops out of the DWORD and leaves index 0.
constexpr DWORD kTableIndexBias = 0x3FFF;
constexpr int kKeyTableShift = 18;
constexpr DWORD kKeyNumberMask = 0x3FFFF;
constexpr BYTE kAutoShapeWidened = 60;
constexpr int kFreeformPointBytes = 5;
constexpr LONG kFreeformMargin = 20;
constexpr BYTE kFreeformLevel = 100;

// Depth of table shapes being read on this thread: tables hold shapes that hold tables.
thread_local int g_tableShapeDepth = 0;

// Shared by all table shapes on all threads. The atomic increment gives concurrent callers
// different numbers until the low 18 bits wrap.
std::atomic<DWORD> g_tableKeyNumber{0};

// Replaces the list with count points of four bytes each. Coordinates travel as unsigned words and
// are cast back to SHORT, so 0xFFFF comes back as -1.
bool ReadPoints(PDFieldCursor& c, std::vector<POINTS>& points, int count) {
    points.clear();
    if (count == 0) {
        return c.Ok();
    }
    // The length is tested before the resize, so a count larger than the remaining data fails the
    // cursor instead of allocating memory for it.
    if (!c.HasLeft(4 * count)) {
        c.Fail();
        return false;
    }
    points.resize(static_cast<size_t>(count));
    for (POINTS& p : points) {
        WORD x = 0, y = 0;
        c.U16(x).U16(y);
        p = {static_cast<SHORT>(x), static_cast<SHORT>(y)};
    }
    return c.Ok();
}

// Writes no count of its own. Callers store a count first and must limit it to the points held,
// because the loop stops silently at the end of the list and a reader would then expect more
// points than follow.
void WritePoints(PDFieldCursor& c, const std::vector<POINTS>& points, size_t count) {
    for (size_t i = 0; i < count && i < points.size(); ++i) {
        WORD x = static_cast<WORD>(points[i].x);
        WORD y = static_cast<WORD>(points[i].y);
        c.U16(x).U16(y);
    }
}

}  // namespace

// ---- Table shape ----

CPDTableShape::CPDTableShape() {
    m_kind = kPDShapeKindTable;
}

// Defined here because the header only forward-declares CPDObjectTable, and unique_ptr needs the
// complete type to delete the tables.
CPDTableShape::~CPDTableShape() = default;

// The two extra bytes are the 16-bit table count that KindFields puts before the tables.
int CPDTableShape::GetDataSize() {
    int size = kPDShapeBaseDataSize + 2;
    for (auto& table : m_tables) {
        size += table->GetDataSize();
    }
    return size;
}

CPDObjectTable* CPDTableShape::GetTable(int index) const {
    return index >= 0 && index < GetTableCount() ? m_tables[static_cast<size_t>(index)].get() : nullptr;
}

// Puts the object in the last table, opening a new one when needed, and gives it a key that
// FindObject can split again. The only failures come before the object is touched, so on a 0
// result the caller still has to deal with it.
DWORD CPDTableShape::AddObject(CPDObject* object) {
    if (!object) {
        return 0;
    }
    DWORD size = static_cast<DWORD>(std::max(object->GetDataSize(), 0));
    // Only the last table is considered, so room left in earlier ones is not reused. An object
    // that is over the limit by itself is still accepted, since the check only decides whether a
    // new table is opened.
    if (m_tables.empty() || size + static_cast<DWORD>(m_tables.back()->GetDataSize()) > kTableSplitBytes) {
        std::unique_ptr<CPDObjectTable> table(new (std::nothrow) CPDObjectTable());
        if (!table) {
            return 0;
        }
        table->SetDocument(dynamic_cast<CPDDocBase*>(m_document));
        table->SetKind(kShapeTableKind);
        m_tables.push_back(std::move(table));
    }
    // Bits 18 to 31 hold the index of the last table; the number stays below them. Number 0
    // is skipped when it wraps: in the first table it would make key 0, read as "not added".
    DWORD number = 0;
    while (number == 0) {
        number = ++g_tableKeyNumber & kKeyNumberMask;
    }
    // With two tables and number 5, (2 + 0x3FFF) << 18 is cut to 0x40000 in 32 bits, and the key
    // becomes 0x40005: table index 1, number 5.
    DWORD key = ((static_cast<DWORD>(m_tables.size()) + kTableIndexBias) << kKeyTableShift) | number;
    object->SetKey(key);
    CPDObjectTable* last = m_tables.back().get();
    last->AddObject(object);
    last->SetStoredCount(last->GetStoredCount() + 1);
    return key;
}

// The key's upper 14 bits choose the table, and a linear scan there compares the whole key. Key
// 0x40005 searches table 1 only; an index without a table gives null.
CPDObject* CPDTableShape::FindObject(DWORD key) {
    CPDObjectTable* table = GetTable(static_cast<int>(key >> kKeyTableShift));
    if (!table) {
        return nullptr;
    }
    for (int i = 0; i < table->GetObjectCount(); ++i) {
        PDObjectTableEntry* entry = table->GetEntry(i);
        if (entry->key == key) {
            return entry->object;
        }
    }
    return nullptr;
}

// Handles both directions. The count goes through the cursor, but the tables read and write the
// underlying archive directly, so their extent has to be checked separately when reading.
bool CPDTableShape::KindFields(PDFieldCursor& c, bool latest) {
    BYTE mode = latest ? kPDModeLatest : kPDModeEarly;
    CPDArchive& ar = c.Archive();
    auto* doc = dynamic_cast<CPDDocBase*>(m_document);
    if (!c.IsReading()) {
        WORD count = static_cast<WORD>(std::min<size_t>(m_tables.size(), 0xFFFF));
        c.U16(count);
        bool ok = true;
        for (WORD i = 0; i < count; ++i) {
            CPDObjectTable* table = m_tables[i].get();
            // A table created by AddObject before the shape had a document holds none, so it is
            // supplied here before writing.
            if (!table->GetDocument()) {
                table->SetDocument(doc);
            }
            // Write stands before ok so that it runs even after an earlier failure; the other
            // order would skip the remaining tables although the count already promises them.
            ok = table->Write(ar, mode) && ok;
        }
        return ok;
    }
    m_tables.clear();
    WORD count = 0;
    c.U16(count);
    if (!c.Ok()) {
        return false;
    }
    // Reading a table can read another table shape and come back here, so this bounds the
    // recursion. Sixteen nested shapes with tables are read and a seventeenth fails; a shape
    // without tables passes at any depth.
    if (count > 0 && g_tableShapeDepth >= kPDMaxTableShapeDepth) {
        c.Fail();
        return false;
    }
    ++g_tableShapeDepth;
    bool ok = true;
    for (WORD i = 0; i < count && ok; ++i) {
        std::unique_ptr<CPDObjectTable> table(new (std::nothrow) CPDObjectTable());
        if (!table) {
            ok = false;
            break;
        }
        table->SetDocument(doc);
        // A table could read beyond this shape's bytes without the cursor noticing, so the archive
        // position is compared with the cursor's end before the table is kept.
        ok = table->Read(ar, nullptr, mode) && ar.GetPosition() <= c.End();
        if (ok) {
            m_tables.push_back(std::move(table));
        }
    }
    // Must balance the increment on every path, which is why the loop leaves by break and not by
    // return. A missed decrement would make later reads on this thread hit the depth limit too
    // early.
    --g_tableShapeDepth;
    if (!ok) {
        c.Fail();
    }
    return ok;
}

// ---- Plain autoshape and autoshape ----

bool CPDPlainAutoShape::KindFields(PDFieldCursor& c, bool) {
    c.U8(m_shapeType);
    return c.Ok();
}

void CPDAutoShape::SetShapeTypeAndCount(const WORD* packed) {
    if (packed) {
        // For 0x0207 the type is 7 and the count is 2. The values arrive separately through
        // SetAdjustments, so the count may differ from the number held.
        m_shapeType = static_cast<BYTE>(*packed & 0xFF);
        m_adjustmentCount = static_cast<BYTE>(*packed >> 8);
    }
}

float CPDAutoShape::GetAdjustment(int i) const {
    // Both the count and the list size limit the index: with a count of 3 and two values held,
    // index 2 gets the type's default.
    if (i >= 0 && i < m_adjustmentCount && static_cast<size_t>(i) < m_adjustments.size()) {
        return static_cast<float>(m_adjustments[static_cast<size_t>(i)]);
    }
    return AutoShapeDefaultAdjustment(m_shapeType, i);
}

bool CPDAutoShape::KindFields(PDFieldCursor& c, bool) {
    if (c.IsReading()) {
        c.U8(m_shapeType).U8(m_adjustmentCount);
        m_adjustments.clear();
        if (!c.Ok() || m_adjustmentCount == 0) {
            return c.Ok();
        }
        if (!c.HasLeft(4 * m_adjustmentCount)) {
            c.Fail();
            return false;
        }
        m_adjustments.resize(m_adjustmentCount);
        for (LONG& value : m_adjustments) {
            DWORD v = 0;
            c.U32(v);
            value = static_cast<LONG>(v);
        }
        return c.Ok();
    }
    // The count stored never exceeds the values held.
    BYTE count = static_cast<BYTE>(std::min<size_t>(m_adjustmentCount, m_adjustments.size()));
    c.U8(m_shapeType).U8(count);
    for (BYTE i = 0; i < count; ++i) {
        DWORD v = static_cast<DWORD>(m_adjustments[i]);
        c.U32(v);
    }
    return true;
}

RECT CPDAutoShape::BaseRect(POINTS position, POINTS size) {
    RECT r = CPDShape::BaseRect(position, size);
    // This type reaches half its size beyond each edge: a rect from 100 to 180 with a width of 80
    // becomes 60 to 220.
    if (m_shapeType == kAutoShapeWidened) {
        r.left -= size.x / 2;
        r.right += size.x / 2;
        r.top -= size.y / 2;
        r.bottom += size.y / 2;
    }
    return r;
}

// ---- Line shape ----

void CPDLineShape::SetLineRecord(const BYTE* record) {
    if (record) {
        m_subtype = record[0];
        // The count is read from bytes 2 and 3, so the record must be at least four bytes long;
        // byte 1 is ignored.
        m_count = PDGetU16(record, 2);
    }
}

bool CPDLineShape::KindFields(PDFieldCursor& c, bool) {
    if (c.IsReading()) {
        c.U8(m_subtype).U16(m_count);
        return c.Ok() && ReadPoints(c, m_points, m_count);
    }
    // The count is lowered to the points held, so a reader finds as many points as the stored
    // count says.
    WORD count = static_cast<WORD>(std::min<size_t>(m_count, m_points.size()));
    c.U8(m_subtype).U16(count);
    WritePoints(c, m_points, count);
    return true;
}

// ---- Freeform shape ----

void CPDFreeformShape::SetLineRecord(const BYTE* record) {
    if (record) {
        m_subtype = record[0];
        m_count = PDGetU16(record, 2);
    }
}

// Leaves m_count alone; SetLineRecord supplies it. If the count exceeds either list, KindFields
// stores no vertices at all.
void CPDFreeformShape::SetGeometry(std::vector<POINTS> vertices, std::vector<BYTE> segments) {
    m_vertices = std::move(vertices);
    m_segments = std::move(segments);
}

void CPDFreeformShape::SetSecondGeometry(std::vector<PDFreeformPoint> points) {
    m_second = std::move(points);
    m_secondCount = static_cast<DWORD>(m_second.size());
}

bool CPDFreeformShape::KindFields(PDFieldCursor& c, bool latest) {
    if (c.IsReading()) {
        c.U8(m_subtype).U16(m_count);
        m_segments.clear();
        if (!c.Ok()) {
            return false;
        }
        // Points and segment bytes are checked together before either is allocated.
        if (!c.HasLeft(kFreeformPointBytes * m_count)) {
            c.Fail();
            return false;
        }
        if (!ReadPoints(c, m_vertices, m_count)) {
            return false;
        }
        m_segments.resize(m_count);
        if (m_count) {
            c.Run(m_segments.data(), 0, m_count);
        }
        // The second geometry is optional: the early form does not have it, and data that ends
        // after the segment bytes is accepted as complete.
        if (!latest || c.Left() == 0 || !c.Ok()) {
            return c.Ok();
        }
        c.U32(m_secondCount);
        m_second.clear();
        if (!c.Ok() || m_secondCount == 0) {
            return c.Ok();
        }
        // Multiplied in 64 bits because 32 would wrap: 0x33333334 points times 5 bytes would come
        // out as 4 and pass the check.
        if (static_cast<unsigned long long>(m_secondCount) * kFreeformPointBytes > static_cast<unsigned>(c.Left())) {
            c.Fail();
            return false;
        }
        m_second.resize(m_secondCount);
        for (PDFreeformPoint& p : m_second) {
            WORD x = 0, y = 0;
            c.U16(x).U16(y).U8(p.type);
            p.point = {static_cast<SHORT>(x), static_cast<SHORT>(y)};
        }
        return c.Ok();
    }
    // Stored counts never exceed what is held, so every stored list is whole.
    bool whole = m_vertices.size() >= m_count && m_segments.size() >= m_count;
    // Vertices and segment bytes are parallel lists, so it is all or nothing: a count of 5 with 5
    // vertices and 4 segment bytes is stored as 0.
    WORD count = whole ? m_count : 0;
    c.U8(m_subtype).U16(count);
    WritePoints(c, m_vertices, count);
    if (count) {
        c.Run(m_segments.data(), 0, count);
    }
    if (latest) {
        DWORD second = m_second.size() >= m_secondCount ? m_secondCount : 0;
        c.U32(second);
        for (DWORD i = 0; i < second; ++i) {
            PDFreeformPoint p = m_second[i];
            WORD x = static_cast<WORD>(p.point.x);
            WORD y = static_cast<WORD>(p.point.y);
            c.U16(x).U16(y).U8(p.type);
        }
    }
    return true;
}

std::vector<POINT> CPDFreeformShape::MovedSecondGeometry() {
    std::vector<POINT> points;
    // Placement changes while animating move the stored geometry with the shape.
    POINTS saved = GetSavedPosition();
    // Saved at (100, 50) and now at (130, 40), the shape has moved by (30, -10), so a stored point
    // (10, 10) is returned as (40, 0). The stored points stay unchanged.
    LONG dx = IsPlacementSaved() ? m_position.x - saved.x : 0;
    LONG dy = IsPlacementSaved() ? m_position.y - saved.y : 0;
    points.reserve(m_second.size());
    for (const PDFreeformPoint& p : m_second) {
        points.push_back({p.point.x + dx, p.point.y + dy});
    }
    return points;
}

void CPDFreeformShape::InflateForShadow(RECT* rect) {
    CPDShadowFormat* shadow = HasShadow() ? GetShadow() : nullptr;
    if (!shadow) {
        return;
    }
    const BYTE* r = shadow->GetRecord();
    // A record that is not extended uses the base shape's inflation. An extended one changes the
    // rect only in the projected form, where the shadow is cast from the moved points.
    if (r[kPDShadowExtended] == 0) {
        CPDShape::InflateForShadow(rect);
        return;
    }
    if (r[kPDShadowForm] != kPDShadowFormProjected) {
        return;
    }
    std::vector<POINT> points = MovedSecondGeometry();
    if (ProjectShadow(rect, points.data(), static_cast<int>(points.size()))) {
        InflateForLine(rect);
    }
}

// From document level 100 on, the result encloses both the base shape's rotated rect and each
// rotated point of the second geometry, plus a margin. Without a document, or below that level,
// the base result stands alone.
void CPDFreeformShape::GetRotatedRect(RECT* rect, int rotation, POINT centre) {
    auto* doc = dynamic_cast<CPDDocBase*>(m_document);
    if (!doc || doc->GetLevel() < kFreeformLevel) {
        CPDShape::GetRotatedRect(rect, rotation, centre);
        return;
    }
    std::vector<POINT> points = MovedSecondGeometry();
    double angle = rotation * kTenthDegree;
    double cs = std::cos(angle);
    double sn = std::sin(angle);
    RECT r = *rect;
    CPDShape::GetRotatedRect(&r, rotation, centre);
    for (const POINT& p : points) {
        double dx = static_cast<double>(p.x) - centre.x;
        double dy = static_cast<double>(p.y) - centre.y;
        // Adding 0.5 before the cast rounds positive values to the nearest unit. The clamp keeps
        // the cast within LONG, with room for the margin. At 900 tenths of a degree, (110, 100)
        // about (100, 100) becomes (100, 110).
        LONG x = static_cast<LONG>(std::clamp(centre.x + dx * cs - dy * sn + 0.5, -2e9, 2e9));
        LONG y = static_cast<LONG>(std::clamp(centre.y + dy * cs + dx * sn + 0.5, -2e9, 2e9));
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x);
        r.bottom = std::max(r.bottom, y);
    }
    *rect = {r.left - kFreeformMargin, r.top - kFreeformMargin, r.right + kFreeformMargin, r.bottom + kFreeformMargin};
}

// ---- Picture shape ----

void CPDPictureShape::SetPictureRecord(const BYTE* record) {
    if (record) {
        std::memcpy(m_record, record, kPDPictureRecordSize);
    }
}

void CPDPictureShape::SetPictureAttribute(int value, int selector) {
    // Any call ends the animated value, even one whose selector matches no attribute.
    m_animatedFlag = 0;
    // The selector bits are tested independently, so selector 3 writes the same value to both
    // levels.
    if (selector & 1) {
        m_record[kPDPictureSecondLevel] = static_cast<BYTE>(value);
    }
    if (selector & 2) {
        m_record[kPDPictureFirstLevel] = static_cast<BYTE>(value);
    }
    if (selector & 8) {
        m_record[kPDPictureFlags] = static_cast<BYTE>(value | kPDPictureTransparentSet);
    }
}

void CPDPictureShape::SetAnimatedValue(float value) {
    // The animated value is held beside the record, so the record's own levels are not
    // overwritten.
    m_animatedFlag = 1;
    m_animatedValue = value;
}

int CPDPictureShape::GetPictureAttribute(int selector) const {
    // Unlike the setter, the first matching bit wins: selector 3 returns only the second level,
    // and any selector with bit 4 but neither lower bit returns 0.
    if (selector & 1) return m_record[kPDPictureSecondLevel];
    if (selector & 2) return m_record[kPDPictureFirstLevel];
    if (selector & 4) return 0;
    if (selector & 8) return m_record[kPDPictureFlags];
    return 0;
}

bool CPDPictureShape::HasStandIn(const PDAnimTarget* target) const {
    if (!target || target->index == -1 || target->index == -2) {
        return false;
    }
    // A negative itemIndex means the text frame itself, any other the frame item; the target
    // counts only if that object has been set.
    return target->itemIndex < 0 ? m_textFrame != nullptr : m_textFrameItem != nullptr;
}

// Call only after HasStandIn returned true for the same target, since neither the target nor the
// chosen object is checked for null here.
POINTS CPDPictureShape::StandInOrigin(const PDAnimTarget* target, bool animated) const {
    if (target->itemIndex < 0) {
        return animated ? m_textFrame->GetAnimatedOrigin() : m_textFrame->GetContentOrigin();
    }
    return animated ? m_textFrameItem->GetAnimatedOrigin() : m_textFrameItem->GetContentOrigin();
}

POINTS CPDPictureShape::GetTargetContentOrigin(const PDAnimTarget* target) {
    return HasStandIn(target) ? StandInOrigin(target, false) : CPDShape::GetTargetContentOrigin(target);
}

POINTS CPDPictureShape::GetTargetAnimatedOrigin(const PDAnimTarget* target) {
    return HasStandIn(target) ? StandInOrigin(target, true) : CPDShape::GetTargetAnimatedOrigin(target);
}

bool CPDPictureShape::KindFields(PDFieldCursor& c, bool) {
    // Only the first 22 of the record's 24 bytes are stored; reading leaves the last two as they
    // were.
    c.Run(m_record, 0, kPDPictureStoredSize);
    return c.Ok();
}

// ---- Media shape ----

void CPDMediaShape::SetRecord(const BYTE* record) {
    if (record) {
        std::memcpy(m_record, record, kPDMediaRecordSize);
    }
}

bool CPDMediaShape::KindFields(PDFieldCursor& c, bool) {
    c.Byte(m_record, 0);
    // Byte 0 goes first because it decides whether bytes 4 to 7 follow: they do for 1 and 2 only.
    // For other values a read leaves those bytes as they were, and bytes 1 to 3 are not stored in
    // either case.
    if (c.Ok() && (m_record[0] == 1 || m_record[0] == 2)) {
        c.Run(m_record, 4, 4);
    }
    return c.Ok();
}
