// The property behaviour (type 136) and its key points: one attribute animated from a value
// to another, or through timed key points whose values may be formulas.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "anim_attributes.h"
#include "anim_behavior_host.h"
#include "anim_value.h"
#include "page_object.h"

struct CPDAnimTarget;
class CPDAnimProperty;
class CPDFormulaContext;

struct PDAnimPointValues {
    // Hundredths of the behaviour's duration.
    WORD time = 0;
    AnimValue value;
    // 0 or -1: no formula.
    DWORD formulaKey = 0;
};

class CPDAnimPoint : public CPDObject {
public:
    explicit CPDAnimPoint(CPDAnimProperty* owner);
    static CPDAnimPoint* CPDAnimPointForImport(CPDAnimProperty* owner);
    int GetDataSize() override { return 18 + AnimValueStoredSize(m_values.value); }
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override { return Read(ar); }
    bool WriteEarly(CPDArchive& ar) override { return Write(ar); }
    bool Read(CPDArchive& ar);
    bool Write(CPDArchive& ar);
    void SetValues(const PDAnimPointValues& values) { m_values = values; }
    const PDAnimPointValues& GetValues() const { return m_values; }
    void SetOwner(CPDAnimProperty* owner) { m_owner = owner; }
    CPDAnimPoint* Clone();
    const char* GetFormulaText();
    const char* GetValueText();

private:
    PDAnimPointValues m_values;
    CPDAnimProperty* m_owner;
    const char* m_formulaText = nullptr;
    const char* m_valueText = nullptr;
};

struct PDAnimPropertyValues {
    WORD attribute = 0;
    AnimValue from;
    AnimValue to;
    BYTE smooth = 0;
    // As the record announces it; the point functions use the points held.
    WORD pointCount = 0;
};

class CPDAnimProperty : public CPDObject, public IPDAnimBehavior {
public:
    CPDAnimProperty();
    ~CPDAnimProperty() override;
    static CPDAnimProperty* CPDAnimPropertyForImport(IPDAnimBehaviorOwner* owner);
    int GetDataSize() override;
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

    void SetValues(const PDAnimPropertyValues& values) { m_values = values; }
    const PDAnimPropertyValues& GetValues() const { return m_values; }
    // Takes the point over; null is ignored.
    void AddPoint(CPDAnimPoint* point);
    int GetPointCount() const { return static_cast<int>(m_points.size()); }
    CPDAnimPoint* GetPoint(int i) const;
    void SetOwnerNode(IPDAnimBehaviorOwner* owner) override { m_owner = owner; }
    IPDAnimBehaviorOwner* GetOwnerNode() const { return m_owner; }
    CPDAnimProperty* Clone();
    CPDObject* CloneBehavior() override { return Clone(); }
    void PlayStep(HDC*, double progress, const RECT* pageRect, IPDAnimRedraw* redraw,
                  const CPDAnimTarget* target) override {
        Apply(static_cast<float>(progress), pageRect, redraw, target);
    }

    bool Apply(float progress, const RECT* page, IPDAnimRedraw* sequence, const CPDAnimTarget* target);
    void ApplyAttributeStep(float progress, const RECT* page, const CPDAnimTarget* target);
    void CaptureOriginalValue(const CPDAnimTarget* target);
    void RestoreOriginalValue(const CPDAnimTarget* target);

    const char* GetFromText();
    const char* GetToText();
    double ValueToNumber(const AnimValue& value, const char* text, const RECT* page, const CPDAnimTarget* target);
    LONG ValueToInteger(const AnimValue& value, const char* text, const RECT* page, const CPDAnimTarget* target);
    LONG ValueToTextKey(const AnimValue& value, const CPDAnimTarget* target) const;
    double EvaluateFormula(const char* text, float time, const RECT* page, const CPDAnimTarget* target);
    float GetAttributeUnit(const RECT* page) const;
    double PointsToNumber(float progress, const RECT* page, bool smooth, const CPDAnimTarget* target);
    void PointsToColor(BYTE out[3], float progress, bool smooth);
    BYTE PointsToByte(float progress, const RECT* page, bool smooth, const CPDAnimTarget* target);
    LONG PointsToTextKey(float progress, bool smooth);

private:
    bool ReadFields(CPDArchive& ar);
    void WriteFields(CPDArchive& ar, WORD count);
    void DeletePoints();
    // The key-point search: the segment a..b holding p, or the rule before the first or
    // after the last point. False when the default applies.
    struct PointSpan {
        CPDAnimPoint* a = nullptr;
        CPDAnimPoint* b = nullptr;
        double ta = 0;
        double tb = 0;
        int rule = 0;  // 0 segment, 1 before the first, 2 after the last
    };
    bool FindSpan(float& progress, bool smooth, PointSpan& span) const;
    double PointValue(CPDAnimPoint* point, float progress, const RECT* page, const CPDAnimTarget* target);

    PDAnimPropertyValues m_values;
    std::vector<CPDAnimPoint*> m_points;
    IPDAnimBehaviorOwner* m_owner = nullptr;
    std::unique_ptr<CPDFormulaContext> m_context;
    const char* m_fromText = nullptr;
    const char* m_toText = nullptr;
    PDAnimCapture m_capture;
};

// The eased progress of key points: a slow start and end, in steps of 0.01.
float SmoothProgress(float progress);
