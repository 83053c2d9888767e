// The effect sequence: its stored record in both forms, and its playback in click groups
// (steps forward and back, per-tick steps, after-effects, endless effects, automatic play,
// play-time estimate, and the state shared with other participants).
#pragma once

#include <windows.h>

#include <vector>

#include "anim_child_list.h"
#include "anim_effect.h"
#include "page_object.h"

class CPDAnimSequence;
class CPDValueItem;
class IPDAnimPage;

// The click index before the first click.
inline constexpr int kAnimClickNone = -1;
// An automatic step follows this long after a finished group.
inline constexpr DWORD kAnimAutoStepWait = 2000;

class CPDAnimEffectSequence : public CPDObject {
public:
    CPDAnimEffectSequence();
    explicit CPDAnimEffectSequence(CPDAnimSequence* owner);
    ~CPDAnimEffectSequence() override;
    CPDAnimEffectSequence(const CPDAnimEffectSequence&) = delete;
    CPDAnimEffectSequence& operator=(const CPDAnimEffectSequence&) = delete;

    int GetDataSize() override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

    bool SetEffectIds(const DWORD* keys, int count);
    void SetEffectCount(WORD count) { m_storedCount = count; }
    WORD GetEffectCount() const { return m_storedCount; }
    bool HasEffectKeys() const { return m_hasKeys; }
    const std::vector<DWORD>& GetEffectKeys() const { return m_keys; }
    // The sequence owns an effect added here until the page's table takes it.
    void AddEffect(CPDAnimEffect* effect);
    CPDAnimEffect* GetEffect(WORD index) const { return m_effects.At(index); }
    int GetListCount() const { return static_cast<int>(m_effects.Size()); }
    void SetOwner(CPDAnimSequence* owner) { m_owner = owner; }
    CPDAnimSequence* GetOwner() const { return m_owner; }
    IPDAnimPage* GetPage() const;
    void LinkToPage(bool flag);

    // Playback.
    void Reset(CPDAnimSequence* sequence, bool main);
    bool Next(HDC* dc, const RECT* rect, CPDAnimSequence* sequence);
    bool Previous(HDC* dc, const RECT* rect, CPDAnimSequence* sequence);
    bool Trigger(HDC* dc, const RECT* rect, CPDAnimSequence* sequence);
    void PlayToEnd(HDC* dc, const RECT* rect, CPDAnimSequence* sequence);
    void Advance(HDC* dc, DWORD tick, const RECT* rect, CPDAnimSequence* sequence);
    void ApplyRunning(HDC* dc, DWORD tick, const RECT* rect, CPDAnimSequence* sequence);
    bool ContinueAfterTick(DWORD tick);
    void BeginAutoPlay(HDC* dc, const RECT* rect, DWORD tick);
    void EndAutoPlay();
    void SetAutoPending(bool pending, DWORD tick);
    void AutoAdvance(HDC* dc, const RECT* rect, DWORD tick);
    DWORD EstimatePlayTime(bool fromCurrent);
    // Owned by the caller.
    CPDValueItem* CaptureState(DWORD tick);
    void ApplyState(HDC* dc, const RECT* rect, const CPDValueItem& item);
    bool CanStep(bool forward) const;
    void PrepareVisibility(CPDAnimSequence* sequence);
    // The text of `object` was cut anew: its word and letter effects count their units again
    // (those the page's preparing gave copies: all of the main sequence, those of a paragraph
    // here otherwise); they are returned in their order here.
    std::vector<CPDAnimEffect*> RecountTextUnits(const CPDCompositeObject* object, bool main,
                                                 CPDAnimSequence* sequence);
    // Started in the group that plays now.
    bool IsPlaying(const CPDAnimEffect* effect) const;
    void ShiftStart(DWORD delta);
    // Progress entries of the running group for the state record.
    void ReportProgress(DWORD tick);
    // The after-effects that close the sequence (those of its last group).
    bool ApplyEndAfterEffects(CPDAnimSequence* sequence) { return ApplyAfterEffectsBefore(Count(), false, sequence); }
    bool UndoEndAfterEffects(CPDAnimSequence* sequence) { return UndoAfterEffectsBefore(Count(), false, sequence); }
    // Every effect reverted and set back, the click index before the first click.
    void RevertAll(HDC* dc, const RECT* rect, CPDAnimSequence* sequence);

    int GetClickIndex() const { return m_clickIndex; }
    // A received state may name a click index; only an index inside the list is taken.
    void SetClickIndex(int index);
    int GetGroupSize() const { return static_cast<int>(m_group.size()); }
    CPDAnimEffect* GetGroupMember(int i) const { return m_group[static_cast<size_t>(i)]; }
    bool IsAutoPlay() const { return m_autoPlay; }
    bool IsAutoPending() const { return m_autoPending; }
    DWORD GetGroupStart() const { return m_groupStart; }

private:
    static bool IsClick(const CPDAnimEffect* e);
    static bool IsWithPrevious(const CPDAnimEffect* e);
    static bool IsAfterPrevious(const CPDAnimEffect* e);
    int Count() const { return static_cast<int>(m_effects.Size()); }
    CPDAnimEffect* At(int i) const { return m_effects.At(static_cast<size_t>(i)); }
    void BuildGroup(int from);
    void AdvanceClickIndex();
    void StepBackClickIndex();
    void SetClick(int index);
    // The range of after-effects before effect e (e = Count() for the end); false when empty.
    bool AfterEffectRange(int e, int* first, int* last) const;
    bool ApplyAfterEffectsBefore(int e, bool redraw, CPDAnimSequence* sequence);
    bool UndoAfterEffectsBefore(int e, bool redraw, CPDAnimSequence* sequence);
    void CollectCarried(int a, int b);
    void RegisterGroupTargets(bool redraw, CPDAnimSequence* sequence);
    void UnregisterGroupTargets(bool redraw, CPDAnimSequence* sequence);
    void StartGroup(CPDAnimSequence* sequence);
    void ClearPlayState();
    bool SkipGroup(HDC* dc, const RECT* rect, CPDAnimSequence* sequence);
    bool GroupTimedOut(DWORD tick);
    void RemoveStarted(CPDAnimEffect* e);
    bool IsStartedMember(CPDAnimEffect* e) const;
    void DropEndlessFromStarted();
    void ReportEnd(CPDAnimSequence* sequence);
    void Announce(int kind);

    AnimChildList<CPDAnimEffect> m_effects;
    std::vector<DWORD> m_keys;
    bool m_hasKeys = false;
    WORD m_storedCount = 0;
    CPDAnimSequence* m_owner = nullptr;

    int m_clickIndex = kAnimClickNone;
    std::vector<CPDAnimEffect*> m_group;
    std::vector<CPDAnimEffect*> m_started;
    bool m_groupActive = false;
    DWORD m_groupStart = 0;
    WORD m_completed = 0;
    WORD m_carried = 0;
    bool m_autoPlay = false;
    bool m_autoPending = false;
    DWORD m_pendingTick = static_cast<DWORD>(-10);
};
