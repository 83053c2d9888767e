// The freeform path's stored form.
#include "freeform_path.h"

#include <new>

namespace {
// Moves a freeform path's counts, points and segments between a record and two owned lists.
// Reading and writing share Body, which passes the three counts first, then the points, then the
// segments, so that order is the stored layout. SetGeometry fills the same lists from packed
// arrays instead. The stored counts and the list sizes are separate values and may differ, so code
// that walks the elements must go by the lists.
constexpr int kPointFieldBytes = 4;
// One type byte and a two-byte count. This must match what CPDPathSegment::Fields passes, since
// Body sizes the early form by it.
constexpr int kSegmentFieldBytes = 3;
}  // namespace

void CPDPathPoint::Fields(PDFieldCursor& c, bool) {
    c.U16(x).U16(y);
}

// A null or differently typed object makes the cast yield null, and the answer is then false.
bool CPDPathPoint::IsEqual(const CPDObject* other) {
    auto* point = dynamic_cast<const CPDPathPoint*>(other);
    return point && point->GetType() == GetType() && point->x == x && point->y == y;
}

void CPDPathSegment::Fields(PDFieldCursor& c, bool) {
    c.U8(type).U16(count);
}

bool CPDPathSegment::IsEqual(const CPDObject* other) {
    auto* segment = dynamic_cast<const CPDPathSegment*>(other);
    return segment && segment->GetType() == GetType() && segment->type == type && segment->count == count;
}

CPDFreeformPath::CPDFreeformPath() {
    m_header.m_type = kPDTypeFreeformPath;
}

// Counts the elements held, not the stored counts, at four bytes for either kind: 3 points and 2
// segments give 18 + 12 + 8 = 38.
int CPDFreeformPath::GetDataSize() {
    return 18 + 4 * static_cast<int>(m_points.size()) + 4 * static_cast<int>(m_segments.size());
}

bool CPDFreeformPath::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    for (auto& point : m_points) {
        point->SetDocument(doc);
    }
    for (auto& segment : m_segments) {
        segment->SetDocument(doc);
    }
    return true;
}

void CPDFreeformPath::SetGeometry(const BYTE* points, int pointCount, const BYTE* segments, int segmentCount) {
    if (points) {
        m_points.clear();
        for (int i = 0; i < pointCount && i <= 0xFFFF; ++i) {
            std::unique_ptr<CPDPathPoint> point(new (std::nothrow) CPDPathPoint());
            if (!point) {
                break;
            }
            point->x = PDGetU16(points, 4 * i);
            point->y = PDGetU16(points, 4 * i + 2);
            point->SetDocument(m_document);
            m_points.push_back(std::move(point));
        }
        m_pointCount = static_cast<WORD>(m_points.size());
    }
    if (segments) {
        m_segments.clear();
        for (int i = 0; i < segmentCount && i <= 0xFFFF; ++i) {
            std::unique_ptr<CPDPathSegment> segment(new (std::nothrow) CPDPathSegment());
            if (!segment) {
                break;
            }
            // Byte 1 of each group is skipped: segment 1 takes its type from byte 4 and its count
            // from bytes 6 and 7.
            segment->type = segments[4 * i];
            segment->count = PDGetU16(segments, 4 * i + 2);
            segment->SetDocument(m_document);
            m_segments.push_back(std::move(segment));
        }
        m_segmentCount = static_cast<WORD>(m_segments.size());
    }
}

void CPDFreeformPath::ReadCounts(CPDArchive& ar) {
    ar.ReadWord(m_pointCount).ReadWord(m_segmentCount).ReadWord(m_third);
}

template <typename Item>
bool CPDFreeformPath::ReadItems(PDFieldCursor& c, bool latest, WORD count, std::vector<std::unique_ptr<Item>>& list) {
    list.clear();
    for (WORD i = 0; i < count && c.Ok(); ++i) {
        // Running out between two elements is a normal end in the latest form: the list stays
        // short and the cursor is not failed.
        if (latest && c.Left() == 0) {
            break;
        }
        std::unique_ptr<Item> item(new (std::nothrow) Item());
        if (!item) {
            // Read into a temporary and dropped, so the archive stays in step.
            Item dropped;
            dropped.SetDocument(m_document);
            dropped.ReadNested(c, latest);
            continue;
        }
        item->SetDocument(m_document);
        if (item->ReadNested(c, latest)) {
            list.push_back(std::move(item));
        }
    }
    return c.Ok();
}

bool CPDFreeformPath::Body(PDFieldCursor& c, bool latest) {
    if (c.IsReading()) {
        c.U16(m_pointCount).U16(m_segmentCount).U16(m_third);
        if (!c.Ok()) {
            return false;
        }
        // The early form holds every element; the counts must fit the record.
        if (!latest && !c.HasLeft(kPointFieldBytes * m_pointCount + kSegmentFieldBytes * m_segmentCount)) {
            // 10 points and 4 segments need 40 + 12 = 52 bytes; with 51 left the read ends here,
            // before either list is cleared.
            c.Fail();
            return false;
        }
        return ReadItems(c, latest, m_pointCount, m_points) && ReadItems(c, latest, m_segmentCount, m_segments);
    }
    // The latest form keeps the stored counts (its reader stops where the record ends); the
    // early reader trusts them, so there they are the lists' own.
    WORD points = latest ? m_pointCount : static_cast<WORD>(m_points.size());
    WORD segments = latest ? m_segmentCount : static_cast<WORD>(m_segments.size());
    c.U16(points).U16(segments).U16(m_third);
    bool ok = true;
    for (auto& point : m_points) {
        point->SetDocument(m_document);
        // The write stands left of the && so that one failed element does not keep the later ones
        // from being written.
        ok = point->WriteNested(c, latest) && ok;
    }
    for (auto& segment : m_segments) {
        segment->SetDocument(m_document);
        ok = segment->WriteNested(c, latest) && ok;
    }
    return ok;
}
