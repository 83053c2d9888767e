// The colour (type 133), scale (134) and rotation (135) behaviours: each changes one
// property of its target, by an amount relative to the first tick or from one value to
// another.
#pragma once

#include <windows.h>

#include <vector>

#include "anim_behavior_host.h"
#include "page_object.h"

// Declares three behaviours that animate the colour, size and angle of a target, over a base class
// that holds their record handling and their common tick. A caller enters through PlayStep or
// Apply; the base then calls the private Capture, Restore and Compute overrides of the concrete
// class. Each class pairs a plain struct of stored values, which is saved and cloned, with
// captured start state, which belongs to one run and is neither saved nor cloned. In all three
// structs, zero from and to values select the relative form that uses by.
struct CPDAnimTarget;

// The shared record machinery of the three: a body of fixed size after a 1-byte-length
// header in the latest form, the body alone in the early form.
class CPDAnimFixedBehavior : public CPDObject, public IPDAnimBehavior {
public:
    // Fails without reading anything when length is below the fixed body size.
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    void SetOwnerNode(IPDAnimBehaviorOwner* owner) override { m_owner = owner; }

protected:
    CPDAnimFixedBehavior(WORD type, int bodySize);
    // Has to take exactly the body size given to the constructor, in the order WriteFields writes;
    // the callers have already checked that so many bytes are there.
    virtual void ReadFields(CPDArchive& ar) = 0;
    virtual void WriteFields(CPDArchive& ar) = 0;
    void CopyBaseTo(CPDAnimFixedBehavior* copy);
    // The tick that the three share: capture, restore or compute, then redraw.
    bool RunTick(float progress, IPDAnimRedraw* sequence, const CPDAnimTarget* target, bool unionBefore);
    // Called with a target that has an object, so overrides may use it untested. The same holds
    // for Restore.
    virtual void Capture(const CPDAnimTarget* target) = 0;
    // An override has to clear m_captured once it has put the state back, or the next run would
    // start from old values.
    virtual void Restore(const CPDAnimTarget* target) = 0;
    virtual void Compute(float progress, const CPDAnimTarget* target) = 0;

    // Not deleted here and may be null; the colour behaviour tests it before asking for the effect
    // type.
    IPDAnimBehaviorOwner* m_owner = nullptr;
    // True from the first tick until a restore; while it is set, RunTick does not capture again.
    bool m_captured = false;

private:
    int m_bodySize;
};

struct PDAnimColorValues {
    // Says which colours to read and set, and may also carry kAnimColorFromCurrent; it is passed
    // to the target with that bit still in it.
    WORD selector = 0;
    BYTE mode = 0;
    // Added to the captured colours channel by channel, and used only when from and to are both
    // zero.
    BYTE by[3] = {};
    BYTE from[3] = {};
    BYTE to[3] = {};
};

// Colour selector bit: interpolation starts from the target's own first colour.
inline constexpr WORD kAnimColorFromCurrent = 0x0800;

class CPDAnimColor : public CPDAnimFixedBehavior {
public:
    CPDAnimColor();
    ~CPDAnimColor() override;
    static CPDAnimColor* CPDAnimColorForImport(IPDAnimBehaviorOwner* owner);
    // 12 bytes more than the 14 of the body; the scale and rotation sizes keep the same distance
    // from theirs, so a change to a body size has to be made here too.
    int GetDataSize() override { return 26; }
    bool IsEqual(const CPDObject* other) override;
    void SetValues(const PDAnimColorValues& values) { m_values = values; }
    const PDAnimColorValues& GetValues() const { return m_values; }
    CPDAnimColor* Clone();
    CPDObject* CloneBehavior() override { return Clone(); }
    // The device context and the rectangle are not used: the behaviour changes the target and
    // leaves the drawing to the redraw request.
    void PlayStep(HDC*, double progress, const RECT*, IPDAnimRedraw* redraw,
                  const CPDAnimTarget* target) override {
        Apply(static_cast<float>(progress), redraw, target);
    }
    bool Apply(float progress, IPDAnimRedraw* sequence, const CPDAnimTarget* target);
    // Applies the colour without capturing or redrawing; before a first Apply has captured colours
    // it does nothing.
    void ComputeColor(float progress, const CPDAnimTarget* target);

private:
    void ReadFields(CPDArchive& ar) override;
    void WriteFields(CPDArchive& ar) override;
    void Capture(const CPDAnimTarget* target) override;
    void Restore(const CPDAnimTarget* target) override;
    void Compute(float progress, const CPDAnimTarget* target) override { ComputeColor(progress, target); }

    PDAnimColorValues m_values;
    // Three bytes per colour. Empty means that there is nothing to compute from or to restore.
    std::vector<BYTE> m_capturedColors;
};

struct PDAnimScaleValues {
    // 1/10000; 10000 keeps the size.
    LONG byX = 0;
    LONG byY = 0;
    // Scales of the original size, unlike byX and byY, which refer to the size at the first tick.
    LONG fromX = 0;
    LONG fromY = 0;
    LONG toX = 0;
    LONG toY = 0;
};

class CPDAnimScale : public CPDAnimFixedBehavior {
public:
    CPDAnimScale();
    static CPDAnimScale* CPDAnimScaleForImport(IPDAnimBehaviorOwner* owner);
    int GetDataSize() override { return 36; }
    bool IsEqual(const CPDObject* other) override;
    void SetValues(const PDAnimScaleValues& values) { m_values = values; }
    const PDAnimScaleValues& GetValues() const { return m_values; }
    CPDAnimScale* Clone();
    CPDObject* CloneBehavior() override { return Clone(); }
    void PlayStep(HDC*, double progress, const RECT*, IPDAnimRedraw* redraw,
                  const CPDAnimTarget* target) override {
        Apply(static_cast<float>(progress), redraw, target);
    }
    bool Apply(float progress, IPDAnimRedraw* sequence, const CPDAnimTarget* target);
    // Neither captures nor redraws. The relative form multiplies m_startSize, which is zero until
    // a tick has captured it, so Apply has to come first.
    void ComputeSize(float progress, const CPDAnimTarget* target);

private:
    void ReadFields(CPDArchive& ar) override;
    void WriteFields(CPDArchive& ar) override;
    void Capture(const CPDAnimTarget* target) override;
    void Restore(const CPDAnimTarget* target) override;
    void Compute(float progress, const CPDAnimTarget* target) override { ComputeSize(progress, target); }

    PDAnimScaleValues m_values;
    // Size at the first tick: the base of the relative form and the size a restore returns to.
    POINTS m_startSize = {};
};

struct PDAnimRotationValues {
    // Tenths of a degree.
    SHORT by = 0;
    // Measured from the target's original angle; with from and to both 0, by is used instead.
    SHORT from = 0;
    SHORT to = 0;
};

class CPDAnimRotation : public CPDAnimFixedBehavior {
public:
    CPDAnimRotation();
    static CPDAnimRotation* CPDAnimRotationForImport(IPDAnimBehaviorOwner* owner);
    int GetDataSize() override { return 18; }
    bool IsEqual(const CPDObject* other) override;
    void SetValues(const PDAnimRotationValues& values) { m_values = values; }
    const PDAnimRotationValues& GetValues() const { return m_values; }
    CPDAnimRotation* Clone();
    CPDObject* CloneBehavior() override { return Clone(); }
    void PlayStep(HDC*, double progress, const RECT*, IPDAnimRedraw* redraw,
                  const CPDAnimTarget* target) override {
        Apply(static_cast<float>(progress), redraw, target);
    }
    bool Apply(float progress, IPDAnimRedraw* sequence, const CPDAnimTarget* target);
    // Takes the captured offset as it stands, 0 before the first capture, and asks for no redraw.
    void ComputeAngle(float progress, const CPDAnimTarget* target);

private:
    void ReadFields(CPDArchive& ar) override;
    void WriteFields(CPDArchive& ar) override;
    void Capture(const CPDAnimTarget* target) override;
    void Restore(const CPDAnimTarget* target) override;
    void Compute(float progress, const CPDAnimTarget* target) override { ComputeAngle(progress, target); }

    PDAnimRotationValues m_values;
    // Turn away from the original angle at the first tick, in the same unit as the values.
    SHORT m_startOffset = 0;
};
