// The meeting point of behaviours and the engine: what a node asks of the behaviour it plays,
// what a behaviour asks of the node that owns it and of the page's animation sequence, and
// the conversions that every behaviour shares.
#pragma once

#include <windows.h>

#include "../graphics/geometry_rounding.h"

class IPDAnimBehaviorOwner {
public:
    // Narrow text of the string object of that key on the owning page; null when none.
    virtual const char* FindStringText(DWORD key) = 0;
    // Of the owning effect; -1 without an effect.
    virtual int GetEffectType() = 0;
    virtual LONG GetEffectRepeatCount() = 0;
    virtual DWORD GetEffectActiveDuration() = 0;

protected:
    ~IPDAnimBehaviorOwner() = default;
};

// The page sequence redraws what a tick changed.
class IPDAnimRedraw {
public:
    virtual void InvalidateTargetRect(const RECT* rect) = 0;

protected:
    ~IPDAnimRedraw() = default;
};

struct CPDAnimTarget;
class CPDObject;

// What the node needs of the behaviour object it plays; every behaviour class implements it.
class IPDAnimBehavior {
public:
    virtual void SetOwnerNode(IPDAnimBehaviorOwner* owner) = 0;
    // A new behaviour of the same class and values, owned by the caller; null when memory
    // is out.
    virtual CPDObject* CloneBehavior() = 0;
    // Progress is in [0, 1], eased and reversed; kAnimRestoreProgress puts back what the
    // target had before.
    virtual void PlayStep(HDC* dc, double progress, const RECT* pageRect, IPDAnimRedraw* redraw,
                          const CPDAnimTarget* target) = 0;

protected:
    ~IPDAnimBehavior() = default;
};

// A behaviour restores what it captured when called with this progress.
inline constexpr float kAnimRestoreProgress = -1.0f;

// Half away from zero, saturated, then the low 16 bits kept.
inline SHORT AnimRound16(double v) {
    return static_cast<SHORT>(static_cast<WORD>(static_cast<DWORD>(geometry::RoundToLong(v)) & 0xFFFF));
}
inline SHORT AnimTrunc16(double v) {
    return static_cast<SHORT>(static_cast<WORD>(static_cast<DWORD>(geometry::TruncateToLong(v)) & 0xFFFF));
}
