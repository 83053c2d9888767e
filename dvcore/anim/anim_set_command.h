// The command (type 137) and set (type 139) behaviours: a kept command that only ever
// redraws its target, and one attribute held at a fixed value while the node runs.
#pragma once

#include <windows.h>

#include <memory>

#include "anim_attributes.h"
#include "anim_behavior_host.h"
#include "anim_value.h"
#include "page_object.h"

struct CPDAnimTarget;
class CPDFormulaContext;

// The command type that redraws the target.
inline constexpr BYTE kAnimCommandRedraw = 127;

class CPDAnimCommand : public CPDObject, public IPDAnimBehavior {
public:
    CPDAnimCommand();
    static CPDAnimCommand* CPDAnimCommandForImport(IPDAnimBehaviorOwner* owner);
    int GetDataSize() override { return 17; }
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override { return Read(ar); }
    bool WriteEarly(CPDArchive& ar) override { return Write(ar); }
    bool IsEqual(const CPDObject* other) override;
    bool Read(CPDArchive& ar);
    bool Write(CPDArchive& ar);
    void SetValues(BYTE commandType, DWORD commandKey) {
        m_commandType = commandType;
        m_commandKey = commandKey;
    }
    void SetOwnerNode(IPDAnimBehaviorOwner* owner) override { m_owner = owner; }
    CPDAnimCommand* Clone();
    CPDObject* CloneBehavior() override { return Clone(); }
    void PlayStep(HDC*, double progress, const RECT*, IPDAnimRedraw* redraw,
                  const CPDAnimTarget* target) override {
        Apply(static_cast<float>(progress), redraw, target);
    }
    bool Apply(float progress, IPDAnimRedraw* sequence, const CPDAnimTarget* target);

private:
    BYTE m_commandType = 0;
    DWORD m_commandKey = 0;
    IPDAnimBehaviorOwner* m_owner = nullptr;
};

class CPDAnimSet : public CPDObject, public IPDAnimBehavior {
public:
    CPDAnimSet();
    ~CPDAnimSet() override;
    static CPDAnimSet* CPDAnimSetForImport(IPDAnimBehaviorOwner* owner);
    int GetDataSize() override { return 14 + AnimValueStoredSize(m_value); }
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override { return Read(ar); }
    bool WriteEarly(CPDArchive& ar) override { return Write(ar); }
    bool IsEqual(const CPDObject* other) override;
    bool Read(CPDArchive& ar);
    bool Write(CPDArchive& ar);
    void SetValues(WORD attribute, const AnimValue& value) {
        m_attribute = attribute;
        m_value = value;
    }
    WORD GetAttribute() const { return m_attribute; }
    const AnimValue& GetValue() const { return m_value; }
    void SetOwnerNode(IPDAnimBehaviorOwner* owner) override { m_owner = owner; }
    CPDAnimSet* Clone();
    CPDObject* CloneBehavior() override { return Clone(); }
    void PlayStep(HDC*, double progress, const RECT* pageRect, IPDAnimRedraw* redraw,
                  const CPDAnimTarget* target) override {
        Apply(static_cast<float>(progress), pageRect, redraw, target);
    }

    bool Apply(float progress, const RECT* page, IPDAnimRedraw* sequence, const CPDAnimTarget* target);
    const char* GetFormulaText();
    double EvaluateValue(const AnimValue& value, const char* text, const RECT* page, const CPDAnimTarget* target);
    float GetValueScale(const RECT* page) const;
    void ApplyValue(float progress, const RECT* page, const CPDAnimTarget* target);
    void CaptureOriginalValue(const CPDAnimTarget* target);
    void RestoreOriginalValue(const CPDAnimTarget* target);

private:
    WORD m_attribute = 0;
    AnimValue m_value;
    IPDAnimBehaviorOwner* m_owner = nullptr;
    std::unique_ptr<CPDFormulaContext> m_context;
    const char* m_formulaText = nullptr;
    PDAnimCapture m_capture;
};

// Scale of an attribute's relative values: the page width for x and width, its height for
// y and height, 10 for rotation (tenths of a degree), else 1.
float PDAnimAttributeUnit(WORD code, const RECT* page);
// A formula context filled once from the target's geometry and the page.
std::unique_ptr<CPDFormulaContext> PDAnimMakeFormulaContext(const RECT* page, const CPDAnimTarget* target, float unit);
// The signed byte a picture code hands the target: the value in hundredths; the property
// behaviour's brightness is first clamped to [-0.5, 0.5] and moved up by 0.5.
int PDAnimPictureValue(WORD code, double v, bool truncating);
// Fill transparency in percent for an opacity, truncated.
BYTE PDAnimTransparencyPercent(double opacity);
// Hands one value to the target's operation for the attribute: v is the number, colour the
// value's three payload bytes; truncating picks the set behaviour's conversions of
// positions, sizes and offsets, else they are rounded.
void PDAnimSetAttribute(WORD code, double v, const BYTE colour[3], const CPDAnimTarget* target, bool truncating);
