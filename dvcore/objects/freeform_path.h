// The freeform path (type 91): counts and the lists of points and segments of a freeform
// geometry, each element a small nested record.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "field_part.h"
#include "object_types.h"

class CPDPathPoint : public CPDFieldPart {
public:
    int GetDataSize() override { return 16; }
    void Fields(PDFieldCursor& c, bool latest) override;
    bool IsEqual(const CPDObject* other) override;

    WORD x = 0;
    WORD y = 0;
};

class CPDPathSegment : public CPDFieldPart {
public:
    int GetDataSize() override { return 15; }
    void Fields(PDFieldCursor& c, bool latest) override;
    bool IsEqual(const CPDObject* other) override;

    BYTE type = 0;
    WORD count = 0;
};

class CPDFreeformPath : public CPDFieldRecord {
public:
    CPDFreeformPath();

    int GetDataSize() override;
    bool AttachDocument(IPDRecordDocument* doc) override;

    // Each element is 4 bytes: x, y for a point; type, spare byte, count for a segment.
    // A list whose array is null is left as it is.
    void SetGeometry(const BYTE* points, int pointCount, const BYTE* segments, int segmentCount);
    void ReadCounts(CPDArchive& ar);

    // The stored counts; the lists may be shorter when a record ended early.
    WORD GetPointCount() const { return m_pointCount; }
    WORD GetSegmentCount() const { return m_segmentCount; }
    WORD GetThirdValue() const { return m_third; }
    const std::vector<std::unique_ptr<CPDPathPoint>>& GetPoints() const { return m_points; }
    const std::vector<std::unique_ptr<CPDPathSegment>>& GetSegments() const { return m_segments; }

protected:
    bool Body(PDFieldCursor& c, bool latest) override;
    int LengthWidth(bool) override { return kPDWideLengthWidth; }

private:
    template <typename Item>
    bool ReadItems(PDFieldCursor& c, bool latest, WORD count, std::vector<std::unique_ptr<Item>>& list);

    WORD m_pointCount = 0;
    WORD m_segmentCount = 0;
    WORD m_third = 0;
    std::vector<std::unique_ptr<CPDPathPoint>> m_points;
    std::vector<std::unique_ptr<CPDPathSegment>> m_segments;
};
