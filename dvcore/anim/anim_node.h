// The behaviour node: one timed behaviour inside an effect, its stored record in both
// forms, and its playback (start, passes, progress, end and revert).
#pragma once

#include <windows.h>

#include <memory>

#include "../objects/anim_target.h"
#include "anim_behavior_host.h"
#include "anim_timing.h"
#include "page_object.h"

class CPDAnimBehaviorNode;
class CPDAnimEffect;
class CPDAnimSequence;
class IPDAnimPage;

inline constexpr BYTE kAnimBehaviorMotion = 1;
inline constexpr BYTE kAnimBehaviorLast = 8;
// Stored type of behaviour kind k is kAnimBehaviorTypeBase + k.
inline constexpr WORD kAnimBehaviorTypeBase = 131;
// A cached value not computed yet.
inline constexpr LONG kAnimNotComputed = -10;

struct AnimNodeRecord {
    BYTE additive = 0;
    BYTE accumulate = 0;
    AnimTiming timing;
    // 1 motion .. 8 set.
    BYTE kind = 0;
    DWORD behaviorKey = kPDNoKey;
};

class CPDAnimBehaviorNode : public CPDObject, public IPDAnimBehaviorOwner {
public:
    CPDAnimBehaviorNode();
    // The importer's, the early reader's and the copies' node.
    explicit CPDAnimBehaviorNode(CPDAnimEffect* owner);
    ~CPDAnimBehaviorNode() override;
    CPDAnimBehaviorNode(const CPDAnimBehaviorNode&) = delete;
    CPDAnimBehaviorNode& operator=(const CPDAnimBehaviorNode&) = delete;

    int GetDataSize() override;
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

    void SetTiming(const AnimNodeRecord& record) { m_record = record; }
    const AnimNodeRecord& GetRecord() const { return m_record; }
    void SetTimingFields(const AnimTiming& timing);
    // The node owns a behaviour it holds without a key.
    CPDObject* SetBehavior(CPDObject* behavior);
    CPDObject* GetBehavior() const { return m_behavior; }
    void SetOwnerEffect(CPDAnimEffect* effect) { m_effect = effect; }
    CPDAnimEffect* GetOwnerEffect() const { return m_effect; }
    IPDAnimPage* GetPage() const;
    void LinkToPage(bool flag);
    // A copy for text unit k that owns a copy of the behaviour; null when memory is out.
    CPDAnimBehaviorNode* Clone(int unit);
    int GetTextUnit() const { return m_unit; }

    CPDAnimTarget* GetTargetRecord();
    // The target's text was cut anew: the unit is looked up again on next need.
    void ForgetTarget() { m_target.reset(); }
    void ShowTarget(bool visible, CPDAnimSequence* sequence);
    bool CheckStart(DWORD elapsed);
    // Started at `elapsed` into its effect when its begin has passed: a node made while the
    // effect plays takes up its course where it stands, not from the beginning.
    bool CatchUp(DWORD elapsed, DWORD effectStart);
    // The passes a started node has run by `elapsed` counted at once, the one it is in
    // begun where its course puts it (reversed as the timer would); true when its course is
    // over, which the caller then finishes.
    bool CatchUpPasses(DWORD elapsed, DWORD effectStart, bool effectReverse);
    // Its last pass runs backwards (auto-reverse, an even number of passes).
    bool LastPassReversed() {
        return m_record.timing.autoReverse != 0 && GetPassCount() > 0 && ((GetPassCount() - 1) & 1) != 0;
    }
    bool CheckPass(DWORD elapsed, bool* ended, bool* flip);
    void Tick(HDC* dc, DWORD tick, const RECT* pageRect, CPDAnimSequence* sequence);
    void Finish(HDC* dc, const RECT* pageRect, CPDAnimSequence* sequence, DWORD effectActive);
    void Revert(HDC* dc, const RECT* pageRect, CPDAnimSequence* sequence);
    bool ApplyProgress(HDC* dc, double progress, const RECT* pageRect, CPDAnimSequence* sequence);
    void ResetState();
    void MarkFinished();
    bool IsStarted() const { return m_started; }
    bool IsFinished() const { return m_finished; }
    bool IsReversed() const { return m_reverse; }
    DWORD GetStartTick() const { return m_startTick; }
    void SetStartTick(DWORD tick) { m_startTick = tick; }
    void ShiftStart(DWORD delta) { m_startTick += delta; }
    void SetReverse(bool value, bool toggle) { m_reverse = toggle ? (m_reverse != value) : value; }
    DWORD GetOnePassDuration();
    DWORD GetActiveDuration();
    DWORD GetPassCount();
    DWORD GetPassCounter() const { return m_passes; }

    const char* FindStringText(DWORD key) override;
    int GetEffectType() override;
    LONG GetEffectRepeatCount() override;
    DWORD GetEffectActiveDuration() override;

private:
    void ComputeDurations();
    bool HoldsBehaviorKind() const { return m_record.kind >= 1 && m_record.kind <= kAnimBehaviorLast; }
    void DropBehavior();
    void BuildTarget(CPDAnimTarget& target);
    // When the node starts relative to its effect's start: the delay, or from the end when
    // the effect runs backwards.
    DWORD StartOffset();

    AnimNodeRecord m_record;
    CPDAnimTimingRecord m_timingRecord;
    CPDObject* m_behavior = nullptr;
    bool m_ownsBehavior = false;
    CPDAnimEffect* m_effect = nullptr;
    int m_unit = 0;
    std::unique_ptr<CPDAnimTarget> m_target;
    DWORD m_startTick = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_reverse = false;
    // The three durations, computed together on first use.
    bool m_durationsKnown = false;
    DWORD m_onePass = 0;
    DWORD m_active = 0;
    DWORD m_passCount = 0;
    DWORD m_passes = 0;
};
