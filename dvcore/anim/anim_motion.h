// The motion behaviour (type 132): moves its target along a path, from/to offsets or a by
// offset, all measured against the page.
#pragma once

#include <windows.h>

#include <vector>

#include "anim_behavior_host.h"
#include "page_object.h"

struct CPDAnimTarget;
class CPDAnimMotion;

struct PDAnimMotionValues {
    // 1/10000 of the page width (x) or height (y).
    LONG byX = 0;
    LONG byY = 0;
    LONG fromX = 0;
    LONG fromY = 0;
    LONG toX = 0;
    LONG toY = 0;
    WORD pathCount = 0;
};

// The stored companion that carries the motion's path arrays: type 0, key 0.
class CPDAnimPathRecord : public CPDObject {
public:
    explicit CPDAnimPathRecord(CPDAnimMotion* motion) : m_motion(motion) {}
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

private:
    CPDAnimMotion* m_motion;
};

class CPDAnimMotion : public CPDObject, public IPDAnimBehavior {
public:
    CPDAnimMotion();
    static CPDAnimMotion* CPDAnimMotionForImport(IPDAnimBehaviorOwner* owner);

    int GetDataSize() override;
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

    void SetValues(const PDAnimMotionValues& values) { m_values = values; }
    const PDAnimMotionValues& GetValues() const { return m_values; }
    // Takes over two malloc arrays (either may be null); a polyline built before is dropped.
    void SetPath(DWORD* points, int pointBytes, BYTE* commands, int commandCount);
    void SetOwnerNode(IPDAnimBehaviorOwner* owner) override { m_owner = owner; }
    CPDAnimMotion* Clone();
    CPDObject* CloneBehavior() override { return Clone(); }
    void PlayStep(HDC*, double progress, const RECT* pageRect, IPDAnimRedraw* redraw,
                  const CPDAnimTarget* target) override {
        Apply(static_cast<float>(progress), pageRect, redraw, target);
    }

    bool Apply(float progress, const RECT* page, IPDAnimRedraw* sequence, const CPDAnimTarget* target);
    void ComputePosition(float progress, const RECT* page, const CPDAnimTarget* target);
    bool FlattenPath();

    const std::vector<DWORD>& GetFlattened() const { return m_flat; }
    const std::vector<float>& GetSegmentLengths() const { return m_lengths; }
    bool IsCaptured() const { return m_captured; }

private:
    friend class CPDAnimPathRecord;
    bool ReadValues(CPDArchive& ar);
    void WriteValues(CPDArchive& ar);
    // The path body: count, points, commands. False when the count is more than room holds.
    bool ReadPathBody(CPDArchive& ar, int room);
    void WritePathBody(CPDArchive& ar);
    void DropPath();

    PDAnimMotionValues m_values;
    std::vector<DWORD> m_points;
    std::vector<BYTE> m_commands;
    CPDAnimPathRecord m_pathRecord{this};
    IPDAnimBehaviorOwner* m_owner = nullptr;
    std::vector<DWORD> m_flat;
    std::vector<float> m_lengths;
    float m_total = 0.0f;
    POINTS m_start = {};
    bool m_captured = false;
};
